/*
 * Decodes and encodes UTF-8, and builds trimming, cutting and validation on that. DecodeNextUtf8
 * is the shared decoder: its callers pass a byte position that it moves by at least one, so their
 * loops end whatever the bytes. Trim gets by on single bytes, and ConvertToUtf8 leaves decoding to
 * iconv.
 */
#include "util/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tavrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

// Needs *pos below text.size(), as the lead byte is read without a check.
char32_t DecodeNextUtf8(std::string_view text, std::size_t* pos) {
  const std::size_t i = *pos;
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    *pos = i + 1;
    return lead;
  }
  // Length, payload bits of the lead and the allowed range of the second byte, which rules
  // out overlong forms, surrogates and values past U+10FFFF.
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *pos = i + 1;
    return kReplacement;
  }
  // The mask keeps 5, 4 or 3 bits for lengths 2, 3 and 4. For E2 82 AC the value goes from 0x2 to
  // 0x82 to 0x20AC.
  char32_t cp = lead & (0x7F >> length);
  std::size_t k = 1;
  for (; k < static_cast<std::size_t>(length); ++k) {
    if (i + k >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[i + k]);
    // The byte that breaks the sequence is not consumed: E2 82 41 gives one U+FFFD for two bytes,
    // and 41 is decoded next.
    if (k == 1 ? !InRange(c, low, high) : !InRange(c, 0x80, 0xBF)) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  *pos = i + k;
  return k == static_cast<std::size_t>(length) ? cp : kReplacement;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  // Each character takes at least one byte, so this is always room enough.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(DecodeNextUtf8(text, &i));
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the output stays valid whatever is
  // passed in.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

bool IsLayoutControl(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool IsBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes can be tested singly because those of a multi-byte character are 0x80 or above, and no
// blank is.
std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (end > begin && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  while (begin < end && IsBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  return std::string(text.substr(begin, end - begin));
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // U+FFFD may also stand in the text properly, as EF BF BD; only the bytes consumed tell it
    // from a decoding failure.
    if (DecodeNextUtf8(text, &i) == kReplacement && text.substr(start, i - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

bool ConvertToUtf8(std::string_view text, const std::string& encoding, std::string* utf8) {
  for (char c : encoding) {
    // Names only: iconv also takes suffixes such as "//IGNORE" that change its rules.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    if (!plain) return false;
  }
  const iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
  // The extra 16 keeps the size above zero, so doubling it always makes room.
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());  // iconv's interface is not const-correct
  std::size_t inLeft = text.size();
  std::size_t written = 0;
  while (inLeft > 0) {
    // Worked out afresh each round, since the resize below may move the buffer; iconv itself
    // advances the input pointer and count.
    char* o = out.data() + written;
    std::size_t outLeft = out.size() - written;
    const std::size_t rc = ::iconv(converter, &in, &inLeft, &o, &outLeft);
    written = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) return false;  // an invalid or cut-off sequence
    out.resize(out.size() * 2);
  }
  out.resize(written);
  *utf8 = std::move(out);
  return true;
}


bool IsWhiteSpace(char32_t c) {
  return IsBlank(c) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Scans forward only, as a character's start is not known from its end. The bytes C2 A0 61 20 62
// 20 give begin 2 and end 5, so the inner blank stays. With nothing but white space, end remains 0
// and the result is empty.
std::string TrimWhiteSpace(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (!IsWhiteSpace(DecodeNextUtf8(text, &i))) {
      if (begin == text.size()) begin = at;
      end = i;
    }
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

// Copies the original bytes up to a character boundary, so an invalid sequence counts as one
// character but is kept as it was.
std::string CutToChars(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size() && chars < count) {
    DecodeNextUtf8(text, &i);
    ++chars;
  }
  return std::string(text.substr(0, i));
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position, so the loop would not end when replacing it with
  // text.
  if (from.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" with "aa" does not match its own output again.
    pos += to.size();
  }
  return text;
}

}  // namespace tavrel
