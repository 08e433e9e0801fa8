// A Status as a line of JSON text, as the upload journal keeps a reason: the code's stable
// name and the values that are set, the cause nested. Read back by any later version; a code
// it does not know reads as nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/status.h"

namespace tavrel {

// {"code":"call-incomplete","cause":{"code":"answer-timed-out"}}; "" for success. Text values
// are cut to `longestValue` characters.
std::string StatusToJson(const Status& status, std::size_t longestValue);

// nullopt when `text` is not such a document or names an unknown code.
std::optional<Status> StatusFromJson(std::string_view text);

// What to call a stored status StatusFromJson cannot read: the first code name in it (or its
// causes) this version does not know, else the outermost one, else the text itself, cut short.
std::string UnknownStatusName(std::string_view text);

}  // namespace tavrel
