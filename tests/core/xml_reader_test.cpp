/*
 * Checks the XML reader at two levels: whole files go through ReadCheckpointId, and strings go
 * straight into XmlDocument. A document is parsed first; then FindElement picks an element at the
 * current level, ReadAttribute reads from it and EnterElement steps down to its children. A
 * rejected parse leaves its reason in ErrorText, while ReadCheckpointId gives an empty string for
 * the failures tried here. The inputs cover entity decoding, loose attribute syntax, broken
 * nesting and very large malformed text.
 */
#include "config/xml_reader.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/text.h"

namespace tavrel {
namespace {

using test::TempDir;
using test::WriteFile;

// An empty result stands for a missing attribute, a wrong root, malformed XML and an absent file
// alike, so this table cannot tell them apart; ErrorTexts does that. References that cannot be
// decoded stay as written: "&bogus;" and "&#0;" come back unchanged, while "&#65;&#x42;" becomes
// "AB".
TEST(XmlReaderTest, CheckpointIdFromConfigFiles) {
  const struct {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"<config><checkpoint id=\"15\"/></config>", "15"},
      {"<config><checkpoint id='15'/></config>", "15"},
      {"<config>\r\n  <checkpoint  id = \"15\" />\r\n</config>\r\n", "15"},
      {"<config><checkpoint id=\"A&amp;B\"/></config>", "A&B"},
      {"<config><checkpoint id=\"&#65;&#x42;\"/></config>", "AB"},
      {"<config><checkpoint id=\"&lt;&gt;&apos;&quot;&bogus;&#0;\"/></config>",
       "<>'\"&bogus;&#0;"},
      {"<config><checkpoint id=\"中文\"/></config>", "中文"},
      {"<config><checkpoint id=15></checkpoint></config>", "15"},
      {"<checkpoint id=\"15\"/>", ""},  // root is not config
      {"<config><checkpoint id=\"1\"/><checkpoint id=\"2\"/></config>", "1"},
      {"<config><checkpoint ID=\"15\"/></config>", ""},  // names are case-sensitive
      {"<config><Checkpoint id=\"15\"/></config>", ""},
      {"<config><checkpoint id /></config>", "id"},
      {"<config><checkpoint id/></config>", ""},  // "id/" is an unquoted value: not empty
      {"<config><checkpoint other=\"x\" id=\"7\"/></config>", "7"},
      {"<config><checkpoint/></config>", ""},
      {"<config><other/></config>", ""},
      {"<config><checkpoint id=\"1\"/></config><config/>", ""},  // root has a sibling
      {"<config><checkpoint id=\"1\"/>", ""},                  // config not ended
      {"<config><checkpoint id=\"1\"/></x></config>", ""},     // stray end tag
      {"</x><config><checkpoint id=\"1\"/></config>", ""},
      {"\xEF\xBB\xBF<config><checkpoint id=\"9\"/></config>", "9"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- device settings -->\n"
       "<!DOCTYPE config [<!ENTITY x \"y\">]>\n"
       "<config><![CDATA[<checkpoint id=\"no\"/>]]><checkpoint id=\"3\"/></config>",
       "3"},
      {"", ""},
      {"garbage", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir.File("config.xml"), c.xml);
    EXPECT_EQ(ReadCheckpointId(dir.File("config.xml")), c.expected) << c.xml;
  }
  EXPECT_EQ(ReadCheckpointId(dir.File("missing.xml")), "");
}

// Offsets count from 0 and point at the '<' of a tag: in "<a></b></a>" the stray end tag starts at
// 3. The mismatch text is the exception, as its end tag is counted from the slash: in "<a><b></a>"
// the '<' is at 6 and the message says 7.
TEST(XmlReaderTest, ErrorTexts) {
  const struct {
    const char* xml;
    const char* error;
  } cases[] = {
      {"", "Empty document"},
      {"just text", "No root element"},
      {"<a/><b/>", "Root element has sibling"},
      {"<a></b></a>", "No start tag for end tag 'b' at offset 3"},
      {"<a><b></a>", "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
      {"<a>x", "Element 'a' at offset 0 not ended"},
      {"<a><b/>", "Root element has sibling"},  // b became a sibling when a ended
      {"<a><1/></a>", "Incorrect tag name character at offset 3"},
      {"<a><!x></a>", "Incorrect ! tag at offset 3"},
      {"<a><!-x--></a>", "Incorrect comment tag at offset 3"},
      {"<a><![x]]></a>", "Incorrect tag at offset 3"},
      {"<a><b id=\"x", "Element tag at offset 3 unterminated"},
      {"<a></a", "Element end tag at offset 3 unterminated"},
      {"<a><!-- x", "Comment at offset 3 unterminated"},
      {"<a><![CDATA[ x", "CDATA Section at offset 3 unterminated"},
      {"<a><? x", "Processing instruction at offset 3 unterminated"},
      {"<a><!DOCTYPE a [<!ENTITY", "Doctype at offset 3 unterminated"},
      {"<a><", "tag at offset 3 unterminated"},
      {"<中>x</中>", ""},
  };
  for (const auto& c : cases) {
    XmlDocument doc;
    const bool ok = doc.Parse(std::string(c.xml));
    EXPECT_EQ(doc.ErrorText(), c.error) << c.xml;
    // The return value and the text must agree: Parse succeeds exactly when ErrorText is empty.
    EXPECT_EQ(ok, std::string(c.error).empty()) << c.xml;
  }
}

TEST(XmlReaderTest, NavigationAndEmptyElementRules) {
  XmlDocument doc;
  ASSERT_TRUE(doc.Parse(std::string("<r><a x=1/></a><b y=\"2\"/><a x=\"3\"/></r>")));
  EXPECT_FALSE(doc.EnterElement());        // no current element yet
  EXPECT_EQ(doc.ReadAttribute("x"), "");
  ASSERT_TRUE(doc.FindElement("r"));
  // Entering moves the search down to the children of "r", so the next FindElement looks among a,
  // b and a.
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("a"));
  EXPECT_EQ(doc.ReadAttribute("x"), "1/");  // unquoted value keeps its slash
  ASSERT_TRUE(doc.FindElement("a"));       // next sibling of that name
  EXPECT_EQ(doc.ReadAttribute("x"), "3");
  EXPECT_FALSE(doc.FindElement("a"));
  EXPECT_EQ(doc.ReadAttribute("x"), "3");  // position unchanged on a miss

  // "<a x=1/>" is not an empty-element tag, so the element stays open.
  EXPECT_FALSE(doc.Parse(std::string("<r><a x=1/></r>")));
}

TEST(XmlReaderTest, HostileInputNeitherCrashesNorHangs) {
  std::string deep;
  // 200000 levels of nesting would exhaust the call stack if parsing or freeing the tree recursed
  // once per level.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  // The same document takes each later parse in this test, so nothing of an earlier failure may
  // show in the next result.
  XmlDocument doc;
  EXPECT_FALSE(doc.Parse(std::string(deep)));
  EXPECT_EQ(doc.ErrorText(), "Root element has sibling");

  std::string mismatched;
  for (int i = 0; i < 20000; ++i) mismatched += "<a><b></a>";
  EXPECT_FALSE(doc.Parse(std::string(mismatched)));

  // Many open elements, then many end tags that close none of them.
  std::string stray;
  // If each of the 50000 stray end tags searched all 50000 open elements, that would be 2.5
  // billion name comparisons.
  for (int i = 0; i < 50000; ++i) stray += "<a>";
  for (int i = 0; i < 50000; ++i) stray += "</b>";
  EXPECT_FALSE(doc.Parse(std::string(stray)));
  EXPECT_EQ(doc.ErrorText(), "Root element has sibling");  // the open ones ended implicitly

  std::string junk;
  for (int i = 0; i < 100000; ++i) junk += "<<!-<![<1&\xFF\"'";
  EXPECT_FALSE(doc.Parse(std::string(junk)));

  TempDir dir;
  // 24 bytes stand before the value and 12 after it. Each of the two invalid bytes becomes one
  // U+FFFD, so 38 bytes give 38 characters.
  WriteFile(dir.File("bad.xml"), "<config><checkpoint id=\"\xFF\xFE\"/></config>");
  EXPECT_EQ(ReadCheckpointId(dir.File("bad.xml")), "\xEF\xBF\xBD\xEF\xBF\xBD");
  std::string text;
  std::string status;
  ASSERT_TRUE(ReadFileAsText(dir.File("bad.xml"), &text, &status));
  EXPECT_EQ(status, "38 bytes to 38 wide chars");
  // Here the value is one character of three bytes: 24 + 3 + 12 = 39 bytes, but 24 + 1 + 12 = 37
  // characters.
  WriteFile(dir.File("wide.xml"), "<config><checkpoint id=\"中\"/></config>");
  ASSERT_TRUE(ReadFileAsText(dir.File("wide.xml"), &text, &status));
  EXPECT_EQ(status, "39 bytes to 37 wide chars");
}

}  // namespace
}  // namespace tavrel
