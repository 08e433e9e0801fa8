/*
 * Covers three text steps: choosing the language from four locale values, loading translations out
 * of a TS document, and filling numbered placeholders. Source texts are Chinese and serve as
 * lookup keys, so a lookup without a finished translation gives back its own key. Inputs are
 * literals, so the tests need neither environment variables nor files.
 */
#include "catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "language.h"

namespace tavrel {
namespace {

// Null and empty both count as unset: with three empty strings, en_GB still decides. In "zh_CN:en"
// the first entry wins, and the English `lang` after it is not consulted.
TEST(LanguageTest, EnglishOnlyWhenTheFirstLocaleVariableSetAsksForIt) {
  const struct {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, Language::kChinese},
      {nullptr, nullptr, nullptr, "C.UTF-8", Language::kChinese},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", Language::kEnglish},
      {"", "", "", "en_GB", Language::kEnglish},
      {"en_US:zh_CN", nullptr, nullptr, "zh_CN.UTF-8", Language::kEnglish},
      {"zh_CN:en", nullptr, nullptr, "en_US.UTF-8", Language::kChinese},
      {nullptr, "zh_CN.UTF-8", nullptr, "en_US.UTF-8", Language::kChinese},
      {nullptr, nullptr, "en_US.UTF-8", "zh_CN.UTF-8", Language::kEnglish},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageOf(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(CatalogueTest, ReadsFinishedTranslationsOfATsFile) {
  const Catalogue english = Catalogue::FromTs(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context><name>A</name>
  <message><location filename="a.cpp" line="1"/><source>上传失败 &amp; &quot;%1&quot;</source>
    <translation>Upload failed &amp; "%1"</translation></message>
  <message><source>未完成</source><translation type="unfinished">half</translation></message>
  <message><source>已废弃</source><translation type="vanished">gone</translation></message>
</context>
<context><name>B</name>
  <message><source>上传失败 &amp; &quot;%1&quot;</source><translation>Other context</translation></message>
</context>
</TS>)");
  // The shared source text counts once per context, because the key is context plus source; the
  // unfinished and vanished messages are left out.
  EXPECT_EQ(english.size(), 2u);
  EXPECT_EQ(english.Text("A", "上传失败 & \"%1\""), "Upload failed & \"%1\"");
  EXPECT_EQ(english.Text("B", "上传失败 & \"%1\""), "Other context");
  EXPECT_EQ(english.Text("A", "未完成"), "未完成");
  EXPECT_EQ(english.Text("A", "已废弃"), "已废弃");
  // XML that breaks off yields an empty catalogue.
  EXPECT_EQ(Catalogue::FromTs("<TS><context>").size(), 0u);
  EXPECT_EQ(Catalogue().Text("A", "原文"), "原文");
}

// An inserted value is not scanned again, so "%2" inside the first argument stays. A number
// without an argument also stays as written.
TEST(CatalogueTest, FillsPlaceholdersOnce) {
  const struct {
    const char* text;
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {"记录 %1：%2", {"A", "B"}, "记录 A：B"},
      {"%2 before %1", {"one", "two"}, "two before one"},
      {"%1", {"value with %2"}, "value with %2"},
      {"100% sure, %3 left", {"a"}, "100% sure, %3 left"},
      {"ends with %", {}, "ends with %"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.text, c.args), c.expected) << c.text;
}

}  // namespace
}  // namespace tavrel
