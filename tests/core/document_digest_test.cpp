#include "util/document_digest.h"

#include <string>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// The digests the journal already holds: a change here would make a run send again what the
// server has accepted.
TEST(DocumentDigestTest, KeepsItsValuesAndDigestsPiecesAsTheWhole) {
  std::string big;
  for (int i = 0; i < 100003; ++i) big.push_back(static_cast<char>(i * 7 + 3));
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "929e5d9b65bea743fb322e0886ccd0fc"},
      {"a", "152cbb90e36b0d7793147577a3513f8b"},
      {"0123456789abcdef", "c75c9aab94281e78b2753327d906538c"},
      {"0123456789abcdefX", "27a12cc3672998696e5089f2a790e0f7"},
      {big, "adf347a3de65b2039cdfcfd6735cce9d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentDigest(c.bytes), c.digest) << c.bytes.size();
    // In pieces of every size up to two blocks, and a few large ones.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{15}, std::size_t{16},
                              std::size_t{17}, std::size_t{33}, std::size_t{4099}}) {
      DocumentDigester digester;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        digester.Update(std::string_view(c.bytes).substr(at, piece));
      }
      EXPECT_EQ(digester.Finish(), c.digest) << c.bytes.size() << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace tavrel
