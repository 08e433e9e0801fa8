#include "journal_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

const Translate& Chinese() {
  static const Translate tr = TranslateWith(Catalogue::Of(Language::kChinese));
  return tr;
}
const Translate& English() {
  static const Translate tr = TranslateWith(Catalogue::Of(Language::kEnglish));
  return tr;
}

constexpr const char* kBom = "\xEF\xBB\xBF";

JournalEntry Entry(const std::string& time, RecordKind kind, const std::string& id,
                   const std::string& answer, JournalResult result) {
  JournalEntry entry;
  entry.time = time;
  entry.kind = kind;
  entry.id = id;
  entry.answer = answer;
  entry.result = result;
  return entry;
}

// The lines of a CSV file after its byte order mark, each without its CRLF; a line that does not
// end in CRLF fails the test.
std::vector<std::string> Lines(const std::string& csv) {
  EXPECT_EQ(csv.substr(0, 3), kBom);
  std::vector<std::string> lines;
  std::size_t start = 3;
  while (start < csv.size()) {
    // A quoted cell may hold a line break of its own: a row ends at a CRLF outside quotes.
    bool quoted = false;
    std::size_t end = start;
    while (end < csv.size() && (quoted || csv.compare(end, 2, "\r\n") != 0)) {
      if (csv[end] == '"') quoted = !quoted;
      ++end;
    }
    EXPECT_LT(end, csv.size()) << "no CRLF after: " << csv.substr(start);
    lines.push_back(csv.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(JournalCsvTest, TitleRowAndOneRowPerEntryInWords) {
  JournalEntry refused = Entry("2026-12-15 08:00:02", RecordKind::Person, "P1", "-3",
                               JournalResult::kRefused);
  refused.status = Status(StatusCode::kServerRefused).WithAnswer("-3");
  JournalEntry earlier = Entry("2026-12-15 08:00:03", RecordKind::Article, "A1", "-9",
                               JournalResult::kFailed);
  earlier.reason = "无法连接";
  JournalEntry later = Entry("2026-12-15 08:00:04", RecordKind::CheckCar, "X1", "-9",
                             JournalResult::kFailed);
  later.unknownStatus = R"({"code":"call-incomplete","cause":{"code":"from-a-later-version"}})";
  const std::vector<JournalEntry> entries = {
      Entry("2026-12-15 08:00:01", RecordKind::Car, "C1", "0", JournalResult::kAccepted),
      refused,
      earlier,
      later,
      Entry("2026-12-15 08:00:05", RecordKind::CheckPerson, "CP1", "0",
            JournalResult::kAcceptedNotMarked),
  };
  EXPECT_EQ(Lines(JournalCsv(entries, Chinese())),
            (std::vector<std::string>{
                "时间,类别,记录号,结果,服务器返回,原因",
                "2026-12-15 08:00:01,车辆信息,C1,已上传,0,",
                "2026-12-15 08:00:02,人员信息,P1,被拒绝,-3,\"服务器未接受该记录，返回 \"\"-3\"\"\"",
                "2026-12-15 08:00:03,物品信息,A1,失败,-9,无法连接",
                "2026-12-15 08:00:04,车辆核查记录,X1,失败,-9,未知原因（from-a-later-version）",
                "2026-12-15 08:00:05,人员核查记录,CP1,已接受未标记,0,",
            }));
  EXPECT_EQ(JournalCsv({}, Chinese()), std::string(kBom) + "时间,类别,记录号,结果,服务器返回,原因\r\n");
}

TEST(JournalCsvTest, EveryCellReadsBackAsWrittenAndNoneRunsAsAFormula) {
  const struct {
    std::string field;
    std::string cell;
  } cases[] = {
      {"C-0001", "C-0001"},
      {"", ""},
      {"京A·12345 张三", "京A·12345 张三"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"feed\nonly", "\"feed\nonly\""},
      {"it's", "it's"},
      {"=1+1", "'=1+1"},
      {"+8613800000000", "\"\t+8613800000000\""},
      {"-9", "\"\t-9\""},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      {"\rcmd", "\"'\rcmd\""},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"1=1", "1=1"},
  };
  for (const auto& c : cases) {
    const std::string csv = JournalCsv(
        {Entry("2026-12-15 08:00:01", RecordKind::Car, c.field, "0", JournalResult::kAccepted)},
        Chinese());
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(lines.size(), 2u) << c.field;
    EXPECT_EQ(lines[1], "2026-12-15 08:00:01,车辆信息," + c.cell + ",已上传,0,") << c.field;
  }
}

// Digits that a spreadsheet would make a number of, and show otherwise (1.23E+29, 7 for 007),
// are quoted behind a tab, which keeps them text: every id of digits, and any other value whose
// sign, leading zeros or length a number would lose.
TEST(JournalCsvTest, DigitStringsStayText) {
  const std::string thirty = "123456789012345678901234567890";
  const struct {
    std::string id, answer;
    std::string idCell, answerCell;  // as written
  } cases[] = {
      {thirty, "0", "\"\t" + thirty + "\"", "0"},
      {"00000003", "-9", "\"\t00000003\"", "-9"},
      {"7", "-3", "\"\t7\"", "-3"},
      {"C7", "007", "C7", "\"\t007\""},
      {"C7", "+3", "C7", "\"\t+3\""},
      {"C7", "-0", "C7", "\"\t-0\""},
      {"C7", "12345678901", "C7", "12345678901"},
      {"C7", "123456789012", "C7", "\"\t123456789012\""},
      {"C7", "-123456789012", "C7", "\"\t-123456789012\""},
      // Not only digits: as before, a formula's start neutralised.
      {"1 2", "-3+1", "1 2", "'-3+1"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = Lines(JournalCsv(
        {Entry("2026-12-15 08:00:01", RecordKind::Car, c.id, c.answer, JournalResult::kRefused)},
        Chinese()));
    ASSERT_EQ(lines.size(), 2u) << c.id;
    EXPECT_EQ(lines[1],
              "2026-12-15 08:00:01,车辆信息," + c.idCell + ",被拒绝," + c.answerCell + ",")
        << c.id << " " << c.answer;
  }
}

TEST(JournalCsvTest, EnglishTitlesAndWordsHoldNoChinese) {
  JournalEntry refused = Entry("2026-12-15 08:00:02", RecordKind::Person, "P1", "-3",
                               JournalResult::kRefused);
  refused.status = Status(StatusCode::kServerRefused).WithAnswer("-3");
  JournalEntry later = Entry("2026-12-15 08:00:04", RecordKind::CheckCar, "X1", "-9",
                             JournalResult::kAcceptedNotMarked);
  later.unknownStatus = R"({"code":"from-a-later-version"})";
  const std::string csv = JournalCsv({refused, later}, English());
  const std::string text = csv.substr(3);  // after the byte order mark
  // Han characters lie in E3–E9 in UTF-8, full-width punctuation in EF BC/BD.
  EXPECT_EQ(text.find_first_of("\xE3\xE4\xE5\xE6\xE7\xE8\xE9"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xEF\xBC"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xEF\xBD"), std::string::npos) << text;
  EXPECT_EQ(Lines(csv).size(), 3u);
}

}  // namespace
}  // namespace tavrel
