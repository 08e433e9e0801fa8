// A digest that tells whether two upload requests carry the same document: the journal keeps
// it for every accepted record so that a later run can recognise that record without sending
// it again. It names content, it does not protect it: the device the documents come from is
// already the source of truth for them, so a fast 128-bit hash is enough, and it keeps pace with
// the network for records of several megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// 32 lower-case hexadecimal digits.
std::string DocumentDigest(std::string_view bytes);

// The same digest of bytes that come in pieces, so that a request is digested while it is
// written, each piece while it is still in the cache: Update with the pieces in order, then
// Finish gives what DocumentDigest gives of them joined.
class DocumentDigester {
 public:
  void Update(std::string_view bytes);
  std::string Finish();

 private:
  void Block(const unsigned char* block);

  std::uint64_t m_h1 = 0x54415652454c3031ULL;  // a fixed seed
  std::uint64_t m_h2 = 0x54415652454c3031ULL;
  std::uint64_t m_size = 0;
  unsigned char m_pending[16] = {};
  std::size_t m_pendingSize = 0;
};

}  // namespace tavrel
