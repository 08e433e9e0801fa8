#include "util/text.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(TextTest, Utf8RoundTripAndInvalidBytes) {
  EXPECT_EQ(DecodeUtf8("a中😀"), (std::u32string{U'a', U'中', U'😀'}));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8("a中😀")), "a中😀");
}

TEST(TextTest, EveryBadSequenceIsOneReplacement) {
  const struct {
    const char* bytes;
    std::u32string expected;
  } cases[] = {
      {"\x80x", {0xFFFD, U'x'}},                       // lone continuation byte
      {"\xE4\xB8", {0xFFFD}},                         // truncated at the end
      {"\xE8\xBD\xA6\x80", {U'车', 0xFFFD}},          // a good character, then a stray byte
      {"\xE8\xBDx", {0xFFFD, U'x'}},                   // truncated in the middle
      {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},      // overlong: the lead alone is bad
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},      // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xF0\x9F\x98", {0xFFFD}},                     // truncated four-byte sequence
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.expected) << c.bytes;
}

TEST(TextTest, TrimWhiteSpaceKnowsUnicodeBlanks) {
  EXPECT_EQ(TrimWhiteSpace("\u3000 025-84420000\u00A0\r\n"), "025-84420000");
  EXPECT_EQ(TrimWhiteSpace("\u2003\u3000"), "");
  EXPECT_EQ(TrimWhiteSpace("中 文"), "中 文");
  EXPECT_EQ(TrimWhiteSpace(""), "");
}

TEST(TextTest, TrimAndCutCountCharacters) {
  EXPECT_EQ(Trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(CutToChars("中文测试", 2), "中文");
  EXPECT_EQ(CutToChars("abc", 9), "abc");
}

}  // namespace
}  // namespace tavrel
