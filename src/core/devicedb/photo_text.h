// Photos travel as Base64 text: standard alphabet, lines of 76 characters each followed by
// CR LF (the last complete line too); a shorter last line and the padded last group have no
// line break after them.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

std::string EncodePhotoBase64(std::string_view bytes);

// The photo text of the file at `path`: "" when it is missing, unreadable or empty.
std::string ReadPhotoText(const std::string& path);

}  // namespace tavrel
