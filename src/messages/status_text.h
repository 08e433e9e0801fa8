// A core Status as one sentence in the user's language: the code's text with its values (paths,
// ids, HTTP status numbers, SQLite code names and the server's own answer as they are), then
// its cause.
#pragma once

#include <cstdint>
#include <string>

#include "translate.h"
#include "util/status.h"

namespace tavrel {

// "" for success.
std::string StatusText(const Status& status, const Translate& tr);

// A value from outside (a record id, a path, a server's answer) as a sentence shows it: on one
// line, without a control or a bidi format character, and bounded.
std::string ShownValue(const std::string& value);

// A size as people read it, in units of 1024: "512 字节", "384 KB", "3.2 MB", "1.5 GB".
std::string ByteSizeText(std::int64_t bytes, const Translate& tr);

}  // namespace tavrel
