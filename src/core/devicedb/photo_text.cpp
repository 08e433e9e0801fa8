#include "devicedb/photo_text.h"

#include <cstring>
#include <memory>

#include "util/file_reader.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineBytes = 57;  // one line of 76 characters
constexpr std::size_t kLineChars = 76;
// Whole lines per read: large enough for few system calls, small enough to stay in cache.
constexpr std::size_t kBlockLines = 2048;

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

const PairTable& Pairs() {
  static const PairTable table;
  return table;
}

char* EncodeGroups(const unsigned char* in, std::size_t groups, char* out) {
  const PairTable& table = Pairs();
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
    const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    std::memcpy(out, table.pairs[v >> 12], 2);
    std::memcpy(out + 2, table.pairs[v & 0xFFF], 2);
  }
  return out;
}

char* EncodeLinesScalar(const unsigned char* in, std::size_t lines, std::string_view lineBreak,
                        char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes) {
    out = EncodeGroups(in, kLineBytes / 3, out);
    std::memcpy(out, lineBreak.data(), lineBreak.size());
    out += lineBreak.size();
  }
  return out;
}

#if defined(__x86_64__)
// Sixteen characters from twelve bytes at a time with SSSE3 (the byte shuffles do the table's
// work): photos are most of what an upload writes, four times as fast as the table.
// Reads 16 bytes at `in` for the 12 it encodes: a line of 57 bytes is four such steps and three
// groups, and no step reads past its line.
__attribute__((target("ssse3"))) char* EncodeLinesSsse3(const unsigned char* in,
                                                        std::size_t lines,
                                                        std::string_view lineBreak, char* out) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i shifts = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                       '/' - 63, 'A', 0, 0);
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes) {
    for (std::size_t step = 0; step < 4; ++step) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + step * 12));
      v = _mm_shuffle_epi8(v, spread);
      // The four 6-bit indices of each 3 bytes, one to a byte.
      const __m128i high = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)),
                                           _mm_set1_epi32(0x04000040));
      const __m128i low = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)),
                                          _mm_set1_epi32(0x01000010));
      const __m128i indices = _mm_or_si128(high, low);
      // Each index's range picks what to add to it: A–Z, a–z, 0–9, + and /.
      __m128i range = _mm_subs_epu8(indices, _mm_set1_epi8(51));
      const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), indices);
      range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
      const __m128i chars = _mm_add_epi8(_mm_shuffle_epi8(shifts, range), indices);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chars);
      out += 16;
    }
    out = EncodeGroups(in + 48, 3, out);
    std::memcpy(out, lineBreak.data(), lineBreak.size());
    out += lineBreak.size();
  }
  return out;
}
#endif

char* EncodeLines(const unsigned char* in, std::size_t lines, std::string_view lineBreak,
                  char* out) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return EncodeLinesSsse3(in, lines, lineBreak, out);
#endif
  return EncodeLinesScalar(in, lines, lineBreak, out);
}

// The last part of the text: fewer than 57 bytes, no line break after them.
char* EncodeTail(const unsigned char* in, std::size_t bytes, char* out) {
  out = EncodeGroups(in, bytes / 3, out);
  in += bytes / 3 * 3;
  if (const std::size_t rest = bytes % 3) {
    const unsigned v = (unsigned{in[0]} << 16) | (rest == 2 ? unsigned{in[1]} << 8 : 0u);
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return out;
}

}  // namespace

std::uint64_t PhotoTextSize(std::uint64_t bytes, std::size_t lineBreakBytes) {
  return (bytes + 2) / 3 * 4 + bytes / kLineBytes * lineBreakBytes;
}

std::string EncodePhotoBase64(std::string_view bytes) {
  std::string out(PhotoTextSize(bytes.size(), kPhotoLineBreak.size()), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t lines = bytes.size() / kLineBytes;
  char* o = EncodeLines(in, lines, kPhotoLineBreak, out.data());
  EncodeTail(in + lines * kLineBytes, bytes.size() % kLineBytes, o);
  return out;
}

Status EncodePhotoFile(int fd, std::uint64_t size, std::string_view lineBreak, char* out) {
  constexpr std::size_t kBlockBytes = kLineBytes * kBlockLines;
  const std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockBytes + 1]);
  std::uint64_t left = size;
  for (;;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockBytes)) + (left <= kBlockBytes);
    // One byte more than remains on the last block tells a file that grew since it was opened.
    const long long got = ReadFully(fd, reinterpret_cast<char*>(block.get()), want);
    if (got < 0) return Status(StatusCode::kPhotoUnreadable);
    const auto n = static_cast<std::uint64_t>(got);
    if (n > left || (n < want && n != left)) {
      return Status(StatusCode::kPhotoChanged);
    }
    const std::size_t lines = static_cast<std::size_t>(n) / kLineBytes;
    out = EncodeLines(block.get(), lines, lineBreak, out);
    left -= n;
    if (left == 0) {
      EncodeTail(block.get() + lines * kLineBytes, static_cast<std::size_t>(n) % kLineBytes, out);
      return {};
    }
  }
}

}  // namespace tavrel
