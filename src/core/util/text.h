// UTF-8 helpers shared by the core. Text inside the core is UTF-8 in std::string;
// where characters are counted, these helpers count code points.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// Decodes UTF-8; every byte that does not start a valid sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t cp);

// Blank as the C library classifies it: space, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char32_t c);

// Drops blanks at both ends.
std::string Trim(std::string_view text);

// The first `count` characters (code points) of `text`; the whole text when shorter.
std::string CutToChars(std::string_view text, std::size_t count);

// Replaces every occurrence of `from` with `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace tavrel
