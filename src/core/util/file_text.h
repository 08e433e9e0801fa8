// Reading a small file (settings, mount table) whole into memory.
#pragma once

#include <string>

namespace tavrel {

// False when the file cannot be opened. Streams, so files that report no size (/proc) work.
bool ReadFileText(const std::string& path, std::string* contents);

}  // namespace tavrel
