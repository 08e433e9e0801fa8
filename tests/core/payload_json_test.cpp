/*
 * Pins the exact JSON text built from upload records: member order, default values, escaping and
 * the closing newline. Whole output is compared for one empty record, and the other cases search
 * for fragments, quotes included, so that a value escaped differently cannot match. The text is
 * compared as bytes and never parsed, because a parser would hide differences in order and
 * escaping.
 */
#include "upload/payload_json.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(PayloadJsonTest, EmptyCheckCarRecordIsOneExactLine) {
  // An empty record is not all empty text: isAlarm defaults to "0" and isReader to "1".
  EXPECT_EQ(BuildCheckCarJson(CheckCarRecord{}),
            "{\"brand\":\"\",\"carCode\":\"\",\"carKind\":\"\",\"checkPointId\":\"\","
            "\"checkTime\":\"\",\"color\":\"\",\"engineCode\":\"\",\"frameCode\":\"\","
            "\"hostName\":\"\",\"id\":\"\",\"isAlarm\":\"0\",\"isReader\":\"1\","
            "\"terminalType\":\"\",\"userName\":\"\"}\n");
}

TEST(PayloadJsonTest, MemberOrderIsByteOrder) {
  const std::string json = BuildPersonJson(PersonRecord{});
  // Capitals sort before small letters in byte order: 'N' is 0x4E and 'i' is 0x69, so bName
  // precedes birthday. Likewise 'I' precedes 'd' in carId and cardId.
  EXPECT_LT(json.find("\"bName\""), json.find("\"birthday\""));
  EXPECT_LT(json.find("\"carId\""), json.find("\"cardId\""));
  EXPECT_EQ(json.rfind("{\"addTime\":\"\",\"bName\":\"\",\"birthday\":\"\",", 0), 0u);
  // The expected tail is 16 characters long, counting the newline.
  EXPECT_EQ(json.substr(json.size() - 16), "\"workPlace\":\"\"}\n");
}

TEST(PayloadJsonTest, Escaping) {
  const struct {
    std::string field;
    std::string sent;
  } cases[] = {
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir/x", "C:\\\\dir/x"},  // slash not escaped
      {"a\tb\r\n\b\f", "a\\tb\\r\\n\\b\\f"},
      {std::string("\x1F\x01\x7F", 3), "\\u001F\\u0001\x7F"},
      {"张三", "张三"},
      {"䶮 俓 😀", "䶮 俓 😀"},  // outside GBK, and a GBK character with a 0x5C byte
      {"\\u001f", "\\\\u001f"},   // literal text stays as typed
  };
  for (const auto& c : cases) {
    CheckPersonRecord record;
    record.name = c.field;
    const std::string json = BuildCheckPersonJson(record);
    EXPECT_NE(json.find("\"name\":\"" + c.sent + "\","), std::string::npos) << json;
  }
}

TEST(PayloadJsonTest, PhotoLineBreaksAreEscaped) {
  CarRecord car;
  // One full Base64 line with its line break, the form in which photo text arrives.
  car.photo1 = std::string(76, 'A') + "\r\n";
  const std::string json = BuildCarJson(car);
  EXPECT_NE(json.find("\"photo1\":\"" + std::string(76, 'A') + "\\r\\n\""), std::string::npos);
}

}  // namespace
}  // namespace tavrel
