// Photos travel as Base64 text: standard alphabet, lines of 76 characters each followed by a
// line break (the last complete line too); a shorter last line and the padded last group have
// no line break after them. In the photo text the break is CR LF; inside a JSON document it is
// written as its escape, so a photo can be encoded straight into a request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"

namespace tavrel {

inline constexpr std::string_view kPhotoLineBreak = "\r\n";
inline constexpr std::string_view kEscapedPhotoLineBreak = "\\r\\n";

// Characters of the Base64 text of `bytes` bytes with `lineBreakBytes` per line break.
std::uint64_t PhotoTextSize(std::uint64_t bytes, std::size_t lineBreakBytes);

// The photo text of `bytes`, with CR LF line breaks.
std::string EncodePhotoBase64(std::string_view bytes);

// Encodes the `size` bytes of the open file `fd` from its current position into `out`, which
// has room for exactly PhotoTextSize(size, lineBreak.size()) characters, reading in blocks.
// An error when the file cannot be read or does not hold exactly `size` bytes any more.
Status EncodePhotoFile(int fd, std::uint64_t size, std::string_view lineBreak, char* out);

}  // namespace tavrel
