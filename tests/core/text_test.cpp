#include "util/text.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(TextTest, Utf8RoundTripAndInvalidBytes) {
  EXPECT_EQ(DecodeUtf8("a中😀"), (std::u32string{U'a', U'中', U'😀'}));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8("a中😀")), "a中😀");
  // A lone continuation byte, a truncated sequence and an overlong form each become U+FFFD.
  EXPECT_EQ(DecodeUtf8("\x80x\xE4\xB8"), (std::u32string{0xFFFD, U'x', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(DecodeUtf8("\xE0\x80\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(TextTest, TrimAndCutCountCharacters) {
  EXPECT_EQ(Trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(CutToChars("中文测试", 2), "中文");
  EXPECT_EQ(CutToChars("abc", 9), "abc");
}

}  // namespace
}  // namespace tavrel
