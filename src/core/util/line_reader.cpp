/*
 * Reads the descriptor in blocks of 1 MiB and hands out the lines completed so far, carrying an
 * unfinished line over to the next block.
 */
#include "util/line_reader.h"

#include <string>

#include "util/file_reader.h"

namespace tavrel {

bool ForEachLine(int fd, std::size_t longest, const std::function<void(std::string_view)>& each,
                 std::size_t* overlongLines) {
  const auto passOver = [overlongLines] {
    if (overlongLines) ++*overlongLines;
  };
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string buffer;
  std::size_t searched = 0;  // no line feed before this in `buffer`
  bool overlong = false;     // inside a line over `longest`: passed over
  for (;;) {
    const std::size_t at = buffer.size();
    buffer.resize(at + kBlock);
    const long long n = ReadFully(fd, buffer.data() + at, kBlock);
    buffer.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', searched)) != std::string::npos;) {
      // The view points into the buffer, which is erased and refilled later, so the callback must
      // copy what it wants to keep.
      if (!overlong) each(std::string_view(buffer).substr(start, end - start));
      else passOver();
      overlong = false;
      start = searched = end + 1;
    }
    buffer.erase(0, start);
    // What remains holds no line feed, so the next search starts at the new block instead of
    // scanning it again.
    searched = buffer.size();
    if (buffer.size() > longest) {
      buffer.clear();
      searched = 0;
      overlong = true;
    }
    if (n < static_cast<long long>(kBlock)) {
      if (overlong) passOver();
      else if (!buffer.empty()) each(buffer);
      return n >= 0;
    }
  }
}

}  // namespace tavrel
