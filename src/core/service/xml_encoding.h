// Answers in encodings the XML parser does not know itself (gb2312, gbk, gb18030,
// windows-1252, ...): read the encoding the XML declaration names and turn the text into UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "util/text.h"

namespace tavrel {

// The encoding named by the XML declaration at the start of `document` (after a UTF-8
// byte-order mark, if any); "" when there is no declaration or it names none.
std::string DeclaredEncoding(std::string_view document);

// True for the encodings the parser reads by itself: UTF-8, UTF-16, ISO-8859-1, US-ASCII.
bool IsBuiltInXmlEncoding(std::string_view encoding);

}  // namespace tavrel
