// UTF-8 helpers shared by the core. Text inside the core is UTF-8 in std::string;
// where characters are counted, these helpers count code points.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// Decodes the character at `*pos` and moves `*pos` past it. A sequence that is not valid
// UTF-8 gives one U+FFFD for its longest valid beginning (at least one byte), so every bad
// sequence counts as exactly one character.
char32_t DecodeNextUtf8(std::string_view text, std::size_t* pos);

// Decodes UTF-8 with DecodeNextUtf8's replacement rule.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t cp);

// Blank as the C library classifies it: space, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char32_t c);

// A format character that reorders or breaks the text around it without showing itself: the
// bidi marks (U+200E, U+200F), embeddings and overrides (U+202A–U+202E), isolates
// (U+2066–U+2069), and the line and paragraph separators (U+2028, U+2029).
bool IsLayoutControl(char32_t c);

// Drops blanks at both ends.
std::string Trim(std::string_view text);

// True when `text` is UTF-8 without a single invalid sequence.
bool IsValidUtf8(std::string_view text);

// `text` in `encoding` (a name iconv knows: "GB18030", "windows-1252", ...) as UTF-8; false for
// an unknown encoding or bytes invalid in it.
bool ConvertToUtf8(std::string_view text, const std::string& encoding, std::string* utf8);

// Unicode white space (the White_Space property: ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsWhiteSpace(char32_t c);

// Drops Unicode white space at both ends; what the service line and typed texts get.
std::string TrimWhiteSpace(std::string_view text);

// The first `count` characters (code points) of `text`; the whole text when shorter.
std::string CutToChars(std::string_view text, std::size_t count);

// Replaces every occurrence of `from` with `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace tavrel
