// Reading a file of text lines in bounded memory, however long the file.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tavrel {

// Calls `each` with every line of the open file `fd` from its current position, without the
// line feed; the last line too when no line feed ends it. A line longer than `longest` bytes is
// passed over whole, and counted in `overlong` when given. False when a read failed (the lines
// before it were delivered).
bool ForEachLine(int fd, std::size_t longest, const std::function<void(std::string_view)>& each,
                 std::size_t* overlong = nullptr);

}  // namespace tavrel
