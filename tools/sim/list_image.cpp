#include "list_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

namespace tavrel::sim {

namespace {

void PutBigEndian(std::string* bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) {
    (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  }
}

}  // namespace

std::string MakeListImage(std::size_t bytes, unsigned seed) {
  const std::size_t pages = std::max<std::size_t>(1, (bytes + kListPageBytes - 1) / kListPageBytes);
  std::string image(pages * kListPageBytes, '\0');
  std::mt19937 random(seed);
  for (std::size_t i = 100; i < image.size(); ++i) image[i] = static_cast<char>(random() & 0xFF);
  std::memcpy(image.data(), "SQLite format 3", 16);
  PutBigEndian(&image, 16, kListPageBytes, 2);
  PutBigEndian(&image, 18, 0x0101, 2);      // file format versions
  PutBigEndian(&image, 21, 0x402020, 3);    // payload fractions, fixed by the format
  PutBigEndian(&image, 24, 1, 4);           // change counter
  PutBigEndian(&image, 28, static_cast<std::uint32_t>(pages), 4);
  PutBigEndian(&image, 44, 4, 4);           // schema format
  PutBigEndian(&image, 56, 1, 4);           // UTF-8
  PutBigEndian(&image, 92, 1, 4);           // the page count is valid for change 1
  return image;
}

}  // namespace tavrel::sim
