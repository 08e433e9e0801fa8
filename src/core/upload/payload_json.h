// The JSON document of one record: a flat object of string members named after the record's
// fields, compact, members in byte order of their names, UTF-8 kept as it is, control
// characters as \uXXXX with upper-case hex, a line feed at the end.
#pragma once

#include <string>
#include <string_view>

#include "devicedb/records.h"

namespace tavrel {

std::string BuildCarJson(CarRecord record);
std::string BuildPersonJson(PersonRecord record);
std::string BuildArticleJson(ArticleRecord record);
std::string BuildCheckPersonJson(CheckPersonRecord record);
std::string BuildCheckCarJson(CheckCarRecord record);

// Appends `text` as a JSON string with the document's escaping rules.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace tavrel
