// A private-profile style INI file: "[section]" headers and "key=value" lines.
// Section and key names lose the blanks around them and compare without regard to ASCII
// case; values lose the blanks around them and one pair of matching quotes. A UTF-8
// byte-order mark at the start is not part of the first line. Writing changes one line and
// keeps every other line of the file, and the mark, byte for byte.
#pragma once

#include <optional>
#include <string>

namespace tavrel {

// The value of `key` in `section`, or nullopt when the file, section or key is missing.
std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key);

// Sets `key` in `section` to `value`, creating the file, section or key as needed.
// Returns false when the value holds a line break (it would add lines to the file), when the
// file is marked read-only, or when it cannot be written. A symlink is followed: its target
// changes, the link stays. The file is replaced atomically (temporary file + rename) with its
// owner, group and mode; where that cannot be done (a folder that takes no new file, an owner
// this process cannot give, a hard-linked file) it is rewritten in place, and a rewrite that
// fails part-way puts the old content back. Writes within the process are serialised.
bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace tavrel
