/*
 * Computes a 128-bit hash of input that may come in pieces. Update feeds full 16-byte blocks to
 * Block and holds back the rest, always fewer than 16 bytes between calls; Finish mixes in that
 * rest and the total length. Where the input is cut therefore does not change the result.
 */
#include "util/document_digest.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavrel {

namespace {

// The 128-bit MurmurHash3 construction (x64 variant): two lanes, 16 bytes a step.
constexpr std::uint64_t kC1 = 0x87c37b91114253d5ULL;
constexpr std::uint64_t kC2 = 0x4cf5ad432745937fULL;

constexpr std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr std::uint64_t Mix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

std::uint64_t LoadWord(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  // Words are read as little-endian everywhere, so the digest is the same on any machine.
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Reads only `n` bytes, at most 8, the first as the lowest: 01 02 gives 0x0201.
std::uint64_t LoadLittle(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void DocumentDigester::Block(const unsigned char* block) {
  std::uint64_t k1 = LoadWord(block);
  std::uint64_t k2 = LoadWord(block + 8);
  k1 *= kC1; k1 = Rotl(k1, 31); k1 *= kC2; m_h1 ^= k1;
  m_h1 = Rotl(m_h1, 27); m_h1 += m_h2; m_h1 = m_h1 * 5 + 0x52dce729;
  k2 *= kC2; k2 = Rotl(k2, 33); k2 *= kC1; m_h2 ^= k2;
  m_h2 = Rotl(m_h2, 31); m_h2 += m_h1; m_h2 = m_h2 * 5 + 0x38495ab5;
}

void DocumentDigester::Update(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  m_size += size;
  if (m_pendingSize > 0) {
    // With 10 bytes pending, 4 more only make 14 and wait; 20 more give 6 to complete the block,
    // and the other 14 become the new rest.
    const std::size_t taken = std::min(size, sizeof m_pending - m_pendingSize);
    std::memcpy(m_pending + m_pendingSize, data, taken);
    m_pendingSize += taken;
    data += taken;
    size -= taken;
    if (m_pendingSize < sizeof m_pending) return;
    Block(m_pending);
    m_pendingSize = 0;
  }
  for (; size >= 16; data += 16, size -= 16) Block(data);
  std::memcpy(m_pending, data, size);
  m_pendingSize = size;
}

std::string DocumentDigester::Finish() {
  // Works on copies of the lanes, so finishing does not disturb the running state.
  std::uint64_t h1 = m_h1, h2 = m_h2;
  const unsigned char* tail = m_pending;
  const std::size_t rest = m_pendingSize;
  // A rest of 11 bytes puts the last 3 into `k2` and the first 8 into `k1`.
  if (rest > 8) {
    std::uint64_t k2 = LoadLittle(tail + 8, rest - 8);
    k2 *= kC2; k2 = Rotl(k2, 33); k2 *= kC1; h2 ^= k2;
  }
  if (rest > 0) {
    std::uint64_t k1 = LoadLittle(tail, rest < 8 ? rest : 8);
    k1 *= kC1; k1 = Rotl(k1, 31); k1 *= kC2; h1 ^= k1;
  }
  // The length tells apart inputs whose tails load as the same number, such as "a" with and
  // without a zero byte after it.
  h1 ^= m_size; h2 ^= m_size;
  h1 += h2; h2 += h1;
  h1 = Mix(h1); h2 = Mix(h2);
  h1 += h2; h2 += h1;

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    const std::uint64_t lane = i < 8 ? h1 : h2;
    // Highest byte first: `i` = 0 shifts by 56, `i` = 7 by 0, and `i` = 8 starts on `h2`.
    const auto byte = static_cast<unsigned>((lane >> (56 - 8 * (i % 8))) & 0xFF);
    text[static_cast<std::size_t>(2 * i)] = kHex[byte >> 4];
    text[static_cast<std::size_t>(2 * i + 1)] = kHex[byte & 0xF];
  }
  return text;
}

std::string DocumentDigest(std::string_view bytes) {
  DocumentDigester digester;
  digester.Update(bytes);
  return digester.Finish();
}

}  // namespace tavrel
