#include "upload/payload_json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "devicedb/record_schema.h"

namespace tavrel {

namespace {

// Appends `text` as a JSON string: quote and backslash escaped, the usual two-character escapes
// for backspace, form feed, line feed, CR and tab, other control bytes as \u00XX in upper case;
// UTF-8 and the slash stay as they are. Runs of plain bytes are copied in one go, since photo
// values are megabytes of Base64 with a line break every 76 characters.
bool IsPlainByte(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
}

// First byte at or after `p` that needs an escape; eight bytes per step while none does.
const char* SkipPlainBytes(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto hasZeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Bytes under 0x20 (ASCII only: bytes with the high bit set are plain), quotes, backslashes.
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHigh;
    if (control | hasZeroByte(word ^ (kOnes * '"')) | hasZeroByte(word ^ (kOnes * '\\'))) break;
    p += 8;
  }
  while (p < end && IsPlainByte(*p)) ++p;
  return p;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;
    p = SkipPlainBytes(p, end);
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.push_back('"');
}

namespace {

template <class Record>
std::string BuildJson(const Record& record) {
  std::size_t textBytes = 0;
  for (const auto* field : FieldsInDocumentOrder<Record>()) textBytes += (record.*field->member).size();
  std::string json;
  json.reserve(textBytes + textBytes / 16 + 64 * FieldsInDocumentOrder<Record>().size() + 4);
  json.push_back('{');
  for (const auto* field : FieldsInDocumentOrder<Record>()) {
    if (json.size() > 1) json.push_back(',');
    AppendJsonString(json, field->name);
    json.push_back(':');
    AppendJsonString(json, record.*field->member);
  }
  json += "}\n";
  return json;
}

}  // namespace

std::string BuildCarJson(CarRecord record) { return BuildJson(record); }
std::string BuildPersonJson(PersonRecord record) { return BuildJson(record); }
std::string BuildArticleJson(ArticleRecord record) { return BuildJson(record); }
std::string BuildCheckPersonJson(CheckPersonRecord record) { return BuildJson(record); }
std::string BuildCheckCarJson(CheckCarRecord record) { return BuildJson(record); }

}  // namespace tavrel
