/*
 * Checks the sentences made from status codes, in both languages, and the JSON form in which a
 * status is stored. One test walks through the codes with all values filled in and looks only for
 * general faults, such as a wrong language or a leftover placeholder. Another compares exact
 * sentences, including those for causes, counts and hostile characters. The last sends a status to
 * JSON and back, then feeds the reader input it must reject. A new code is picked up by the first
 * test as long as it lies within the range up to kLast.
 */
#include "status_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "job_texts.h"
#include "upload/status_json.h"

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

// Works on bytes without decoding. Continuation bytes lie in 80–BF, so a byte in E3–E9 can only
// start a character. EF alone proves nothing: the replacement character U+FFFD is EF BF BD and
// must not count as Chinese.
bool HasCjk(const std::string& text) {
  // U+3000–U+9FFF and the full-width forms all start with E3–E9 or EF BC/BD in UTF-8.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte such as E3 would be negative and would match none of the
    // comparisons below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xE3 && c <= 0xE9) return true;
    if (c == 0xEF && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) == 0xBC ||
         static_cast<unsigned char>(text[i + 1]) == 0xBD)) {
      return true;
    }
  }
  return false;
}

// English words of three letters or more, less the names Chinese texts use as they are.
std::set<std::string> EnglishWords(const std::string& text) {
  static const std::set<std::string> kNames = {"HTTP", "SOAP", "SOAPAction", "Content", "Length",
                                               "Windows", "SQLITE_BUSY", "EACCES", "host",
                                               "tmp", "dez", "jpg", "user"};
  std::set<std::string> words;
  // The underscore belongs to a word so that SQLITE_BUSY is looked up whole. The minimum of three
  // letters lets short marks such as "R1" or "MB" through.
  static const std::regex kWord("[A-Za-z_]{3,}");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kWord); it != std::sregex_iterator(); ++it) {
    if (!kNames.count(it->str())) words.insert(it->str());
  }
  return words;
}

// Every code with every value set, and a cause.
Status Full(StatusCode code) {
  // Values are set whether or not a code's text uses them, so surplus ones must also read well.
  // SQLite code 5 and errno 13 appear as SQLITE_BUSY and EACCES, names that EnglishWords lets
  // pass.
  return Status(code)
      .WithPath("/tmp/dez.jpg")
      .WithSqlite(5)
      .WithHttp(500)
      .WithAnswer("-3")
      .WithErrno(13)
      .WithNumber(7)
      .WithLimit(9)
      .WithHost("host:8001")
      .WithRecord("R1")
      .WithKind(0)
      .Because(Status(StatusCode::kAnswerTimedOut));
}

TEST(StatusTextTest, EveryCodeSaysSomethingWholeInEachLanguage) {
  std::set<std::string> names;
  // Relies on the codes running without gaps from 1 to kLast.
  for (int i = 1; i <= static_cast<int>(StatusCode::kLast); ++i) {
    const auto code = static_cast<StatusCode>(i);
    const std::string name = StatusCodeName(code);
    // Names must be unique, since the name alone leads back to the code on the next line.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(StatusCodeNamed(name), code) << name;

    const std::string chinese = StatusText(Full(code), Chinese());
    const std::string english = StatusText(Full(code), English());
    EXPECT_TRUE(HasCjk(chinese)) << name << ": " << chinese;
    EXPECT_TRUE(EnglishWords(chinese).empty()) << name << ": " << chinese;
    EXPECT_FALSE(HasCjk(english)) << name << ": " << english;
    // A percent sign left over would mean a placeholder that no value filled.
    EXPECT_EQ(english.find('%'), std::string::npos) << name << ": " << english;
  }
  EXPECT_EQ(StatusText(Status(), Chinese()), "");
  EXPECT_EQ(StatusCodeNamed("no-such-code"), std::nullopt);
  // Sizes are divided by 1048576: 11534336 gives exactly 11.0, and 10276045 gives 9.8 after
  // rounding.
  EXPECT_EQ(StatusText(Status(StatusCode::kDeviceFull).WithNumber(11534336).WithLimit(10276045), Chinese()),
            "设备空间不足：需要 11.0 MB，可用 9.8 MB");
}

// Unwanted characters are replaced one for one, so "\r\n" becomes two U+FFFD. The bound is 300
// characters: a host of 301 keeps the first 300 and gains an ellipsis.
TEST(StatusTextTest, ReasonsReadAsTheyAlwaysHave) {
  const struct {
    Status status;
    std::string chinese;
    std::string english;
  } cases[] = {
      {Status(StatusCode::kCallIncomplete).Because(Status(StatusCode::kConnectionRefused).WithHost("127.0.0.1:8001")),
       "服务器未完成调用：127.0.0.1:8001 拒绝了连接",
       "The server did not complete the call: 127.0.0.1:8001 refused the connection"},
      {Status(StatusCode::kServerRefused).WithAnswer("-3"), "服务器未接受该记录，返回 \"-3\"",
       "The server did not accept the record: it answered \"-3\""},
      {Status(StatusCode::kAnotherUpload).WithKind(3), "另一个上传正在进行（同一设备的人员核查记录），本次未上传",
       "Another upload is running (Person checks of the same device); nothing was uploaded"},
      {Status(StatusCode::kNotSentMarkUnwritable).Because(Status(StatusCode::kDatabaseChangeFailed).WithSqlite(5)),
       "设备数据库无法写入标记，未上传：设备数据库未能修改（SQLITE_BUSY）",
       "The device's database cannot take the mark; not uploaded: the device's database could not be changed (SQLITE_BUSY)"},
      // A fault's own words and values a text has no place for follow it.
      {Status(StatusCode::kHttpStatus).WithHttp(500).WithAnswer("数据库繁忙"), "服务器返回 HTTP 500：数据库繁忙",
       "The server answered HTTP 500: 数据库繁忙"},
      {Status(StatusCode::kDeviceIdentityUnreadable).WithSqlite(11), "设备标识无法读取：SQLITE_CORRUPT",
       "The device identity cannot be read: SQLITE_CORRUPT"},
      {Status(StatusCode::kLockUnmakeable).WithPath("/run/x.lock").WithErrno(13), "无法建立上传锁 /run/x.lock（EACCES）",
       "The upload lock /run/x.lock cannot be made (EACCES)"},
      // A server's or a device's text stays on one line, cannot reorder it, and is bounded.
      {Status(StatusCode::kServerRefused).WithAnswer("A\r\nB\u202e" "C\u009b"),
       "服务器未接受该记录，返回 \"A\ufffd\ufffdB\ufffdC\ufffd\"",
       "The server did not accept the record: it answered \"A\ufffd\ufffdB\ufffdC\ufffd\""},
      {Status(StatusCode::kRedirectToOtherHost).WithHost(std::string(301, 'h')),
       "不跟随到其他主机（" + std::string(300, 'h') + "…）的重定向",
       "A redirect to another host (" + std::string(300, 'h') + "…) is not followed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusText(c.status, Chinese()), c.chinese);
    EXPECT_EQ(StatusText(c.status, English()), c.english);
  }
  EXPECT_EQ(PendingCountText(3, RecordKind::Car, Chinese()), "共 3 条未上传车辆信息");
  EXPECT_EQ(UploadResultText(2, RecordKind::CheckCar, Chinese()), "上传成功,共上传 2 条车辆核查记录");
  // A negative count stands for failure, and its text names no kind of record.
  EXPECT_EQ(UploadResultText(-9, RecordKind::Car, Chinese()), "上传失败,请重新再试");
  EXPECT_EQ(BlacklistStatusText(BlacklistProgress::kUpdateFailed, Chinese()), "更新失败");
  // A value outside the enumeration gives an empty string.
  EXPECT_EQ(BlacklistStatusText(static_cast<BlacklistProgress>(7), Chinese()), "");
}

TEST(StatusJsonTest, AReasonComesBackFromTheJournalAsItWent) {
  const Status sent = Full(StatusCode::kNotSentPhotoUnreadable);
  const std::string json = StatusToJson(sent, 4000);
  // No raw line break may appear, so the JSON stays on one line.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  const std::optional<Status> read = StatusFromJson(json);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ToString(), sent.ToString());
  // The second argument bounds a text value: 5000 characters are cut to 4000, so both results have
  // the same length. The letter x needs no escaping, which would otherwise blur the comparison.
  EXPECT_EQ(StatusToJson(Status(StatusCode::kServerRefused).WithAnswer(std::string(5000, 'x')), 4000).size(),
            StatusToJson(Status(StatusCode::kServerRefused).WithAnswer(std::string(4000, 'x')), 4000).size());

  // Twenty wrappers around a valid core: each level is well formed, so only the depth can be the
  // reason to reject it.
  std::string deep = "{\"code\":\"stopped\"}";
  for (int i = 0; i < 20; ++i) deep = "{\"code\":\"call-incomplete\",\"cause\":" + deep + "}";
  // Rejection is all or nothing: in the last case the outer code is known, but the unknown code of
  // its cause discards the whole status. "ok" is refused too, as it is no reason.
  for (const std::string& bad : {std::string("{\"code\":\"from-a-later-version\"}"), std::string("[]"),
                                 std::string("{\"code\":\"ok\"}"),
                                 std::string("{\"code\":7}"), std::string("not json"), deep,
                                 std::string("{\"code\":\"stopped\",\"cause\":{\"code\":\"?\"}}")}) {
    EXPECT_EQ(StatusFromJson(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tavrel
