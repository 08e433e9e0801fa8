#include "devicedb/photo_text.h"

#include <cstring>

#include "config/device_paths.h"

namespace tavrel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = 19;  // 76 characters

// The two characters of every 12-bit value, so that a group of 3 bytes takes two look-ups.
struct PairTable {
  char pairs[4096][2];
  PairTable() {
    for (unsigned v = 0; v < 4096; ++v) {
      pairs[v][0] = kAlphabet[v >> 6];
      pairs[v][1] = kAlphabet[v & 63];
    }
  }
};

}  // namespace

std::string EncodePhotoBase64(std::string_view bytes) {
  static const PairTable table;
  const std::size_t groups = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  const std::size_t lines = groups / kGroupsPerLine;
  std::string out;
  out.reserve((groups + (rest ? 1 : 0)) * 4 + lines * 2);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char line[kGroupsPerLine * 4 + 2];
  auto encodeGroups = [&](std::size_t count) {
    char* o = line;
    for (std::size_t g = 0; g < count; ++g, in += 3, o += 4) {
      const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
      std::memcpy(o, table.pairs[v >> 12], 2);
      std::memcpy(o + 2, table.pairs[v & 0xFFF], 2);
    }
    return o;
  };
  for (std::size_t l = 0; l < lines; ++l) {
    char* o = encodeGroups(kGroupsPerLine);
    *o++ = '\r';
    *o++ = '\n';
    out.append(line, static_cast<std::size_t>(o - line));
  }
  out.append(line, static_cast<std::size_t>(encodeGroups(groups % kGroupsPerLine) - line));
  if (rest) {
    const unsigned v = (unsigned{in[0]} << 16) | (rest == 2 ? unsigned{in[1]} << 8 : 0u);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string ReadPhotoText(const std::string& path) {
  if (!FileExists(path)) return {};
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  if (!ReadWholeFile(path, &bytes, &size)) return {};
  return EncodePhotoBase64(std::string_view(bytes.get(), size));
}

}  // namespace tavrel
