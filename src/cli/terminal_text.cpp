/*
 * Escapes characters that a terminal would act on, walking the input one UTF-8 sequence at a time.
 * Both public functions take the sequence length from the same helper and advance by it, or by one
 * byte where the helper answers 0, so a bad byte cannot stall the walk.
 */
#include "terminal_text.h"

#include "util/text.h"

namespace tavrel::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the UTF-8 sequence at `p`, or 0 when it is not one.
std::size_t SequenceLength(std::string_view text, std::size_t p) {
  const auto lead = static_cast<unsigned char>(text[p]);
  // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would exceed U+10FFFF, so
  // they answer 0, as does a stray continuation byte.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0              ? 3
                           : lead >= 0xF0 && lead < 0xF5              ? 4
                                                                      : 0;
  if (length == 0 || p + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[p + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A C1 control encoded in UTF-8: C2 80 … C2 9F.
bool IsC1(std::string_view text, std::size_t p, std::size_t length) {
  // C2 85 is U+0085 and matches; C2 A0, the no-break space, does not.
  return length == 2 && static_cast<unsigned char>(text[p]) == 0xC2 &&
         static_cast<unsigned char>(text[p + 1]) < 0xA0;
}

// The sequence at `p` is one that moves or breaks the line around it (IsLayoutControl).
bool StartsLayoutControl(std::string_view text, std::size_t p, std::size_t length) {
  if (length != 3) return false;
  // A copy, so that decoding does not move the caller's position.
  std::size_t at = p;
  return IsLayoutControl(DecodeNextUtf8(text, &at));
}

void AppendHexByte(std::string& out, const char* prefix, unsigned char byte) {
  out += prefix;
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t p = 0; p < text.size();) {
    const auto c = static_cast<unsigned char>(text[p]);
    const std::size_t length = SequenceLength(text, p);
    // The named escapes come before the range test, which would otherwise write a tab as \x09.
    // Doubling the backslash keeps a literal \x1b in the input distinct from an escaped byte.
    if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (length == 0 || c < 0x20 || c == 0x7F) AppendHexByte(out, "\\x", c);
    else if (IsC1(text, p, length)) AppendHexByte(out, "\\x", static_cast<unsigned char>(text[p + 1]));
    else if (StartsLayoutControl(text, p, length)) {
      for (std::size_t i = 0; i < length; ++i) {
        AppendHexByte(out, "\\x", static_cast<unsigned char>(text[p + i]));
      }
    }
    else out.append(text.substr(p, length));
    p += length == 0 ? 1 : length;
  }
  return out;
}

std::string TerminalJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t p = 0; p < json.size();) {
    const std::size_t length = SequenceLength(json, p);
    if (length == 1 && json[p] == 0x7F) {
      out += "\\u007f";
    } else if (IsC1(json, p, length)) {
      AppendHexByte(out, "\\u00", static_cast<unsigned char>(json[p + 1]));
    } else {
      const std::size_t n = length == 0 ? 1 : length;
      out.append(json.substr(p, n));
    }
    p += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace tavrel::cli
