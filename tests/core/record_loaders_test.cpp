/*
 * Checks how rows of a device's databases become the JSON documents that are uploaded, photos and
 * checkpoint identifier included. The fixture creates a device folder, tests insert rows and photo
 * files, and Document builds and parses the result, so member values are compared regardless of
 * layout. Photo handling is tested in three steps: the Base64 text, the path derived from a record
 * id, and which files may be opened. A photo that is absent or not acceptable gives empty text,
 * while one that exists but cannot be read for lack of permission fails the whole record.
 */
#include "devicedb/record_loaders.h"

#include <json/json.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "devicedb/photo_text.h"
#include "sample_device.h"
#include "support/alert_recorder.h"
#include "support/temp_dir.h"
#include "upload/record_upload.h"

namespace tavrel {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// A parse error is reported as a test failure, but the value is still returned, so the checks that
// follow may fail as well.
Json::Value Parse(const std::string& json) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &value, &errors)) << errors;
  return value;
}

class RecordLoadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  }
  // Column n holds "c<n> t<n>", so coded columns read as "c<n>"; column 4 of T_CheckPerson
  // holds a birthday with date characters; collected records wait for upload.
  void InsertNumberedRow(const std::string& dbPath, const std::string& table, const std::string& id,
                         std::size_t columns) {
    std::vector<std::string> row{id};
    for (std::size_t n = 1; n < columns; ++n) {
      row.push_back("c" + std::to_string(n) + " t" + std::to_string(n));
    }
    // The loader strips date characters from this column, which a numbered text would not show.
    if (table == "T_CheckPerson") row[4] = "1980年1月2日";
    // Overwrites the numbered text two places from the end: index 19 of 21, 15 of 17, 23 of 25.
    // With any other text there the record would not count as waiting and could not be loaded.
    if (table.rfind("T_DEZ_", 0) == 0) row[columns - 2] = "0";  // F_ISUPLOAD: waiting
    sample::InsertRow(dbPath, table, row);
  }
  void ExpectMembers(const Json::Value& doc, const Members& expected) {
    // A missing member reads as empty text, just like an empty one. The size comparison is what
    // notices a document that lacks photo1 or carries an extra member.
    EXPECT_EQ(doc.size(), expected.size());
    for (const auto& [name, value] : expected) {
      EXPECT_EQ(doc[name].asString(), value) << name;
    }
  }

  // Uses the program's own layout, while `layout` below is the sample one used for writing. Both
  // start from the same folder.
  DeviceLayout Device() const { return MakeDeviceLayout(device.path()); }

  // The document record `id` of `kind` would be sent as, photo texts and the device's
  // checkpoint identifier included.
  Json::Value Document(RecordKind kind, const std::string& id) {
    // The status is checked before parsing, so a failed read shows its reason along with the parse
    // error that follows.
    std::string document;
    const Status read = BuildRecordDocument(Device(), kind, id, &document);
    EXPECT_TRUE(read.ok()) << id << ": " << read.ToString();
    return Parse(document);
  }

  test::ScopedSettings settings;
  test::TempDir device;
  // Has to follow `device`, whose path it is built from.
  sample::DeviceLayout layout{device.path()};
};

// The widths passed here must match the tables. Since each value carries its column number, a
// loader that mixes up two columns shows both numbers in the failure.
TEST_F(RecordLoadersTest, FieldsComeFromTheirColumns) {
  InsertNumberedRow(layout.dezDb, "T_DEZ_CJCAR", "car", 21);
  InsertNumberedRow(layout.dezDb, "T_DEZ_CJARTICLE", "art", 17);
  InsertNumberedRow(layout.dezDb, "T_DEZ_CJPERSON", "per", 25);
  InsertNumberedRow(layout.checkDb, "T_CheckCar", "cc", 13);
  InsertNumberedRow(layout.checkDb, "T_CheckPerson", "cp", 12);

  // companyId is the checkpoint identifier "15" from the device's configuration, while
  // checkPointId comes from column 11. Values such as "c1" come from coded columns, cut at the
  // space. The photo members are present but empty, as no photo files exist.
  ExpectMembers(Document(RecordKind::Car, "car"),
                {{"carId", "car"}, {"companyId", "15"}, {"deviceNum", "c18 t18"},
                 {"terminalType", "c17 t17"}, {"plateType", "c1"}, {"carType", "c2"},
                 {"brand", "c3 t3"}, {"color", "c4"}, {"carNumber", "c5 t5"},
                 {"engineId", "c6 t6"}, {"vin", "c7 t7"}, {"useNature", "c8"},
                 {"owner", "c9 t9"}, {"carProperty", "c10 t10"}, {"checkPointId", "c11 t11"},
                 {"policeName", "c12 t12"}, {"policeId", "c13 t13"}, {"addTime", "c14 t14"},
                 {"operateId", "c15 t15"}, {"operateTime", "c16 t16"}, {"photo1", ""},
                 {"photo2", ""}, {"photo3", ""}, {"photo4", ""}});
  ExpectMembers(Document(RecordKind::Article, "art"),
                {{"companyId", "15"}, {"deviceNum", "c14 t14"}, {"terminalType", "c13 t13"},
                 {"articleId", "art"}, {"carId", "c1 t1"}, {"articleType", "c2"},
                 {"drugType", "c3"}, {"memo", "c4 t4"}, {"number", "c5 t5"}, {"unit", "c6"},
                 {"checkPointId", "c7 t7"}, {"policeName", "c8 t8"}, {"policeId", "c9 t9"},
                 {"addTime", "c10 t10"}, {"operateId", "c11 t11"}, {"operateTime", "c12 t12"},
                 {"photo1", ""}, {"photo2", ""}, {"photo3", ""}, {"photo4", ""}});
  ExpectMembers(Document(RecordKind::Person, "per"),
                {{"companyId", "15"}, {"deviceNum", "c22 t22"}, {"terminalType", "c21 t21"},
                 {"personId", "per"}, {"carId", "c1 t1"}, {"personType", "c2"},
                 {"name", "c3 t3"}, {"bName", "c4 t4"}, {"sex", "c5"}, {"birthday", "c6 t6"},
                 {"nation", "c7"}, {"cardId", "c8 t8"}, {"homeRegion", "c9 t9"},
                 {"homeAddress", "c10 t10"}, {"nowAddress", "c11 t11"}, {"tel", "c12 t12"},
                 {"workPlace", "c13 t13"}, {"bodyMemo", "c14 t14"},
                 {"checkPointId", "c15 t15"}, {"policeName", "c16 t16"},
                 {"policeId", "c17 t17"}, {"addTime", "c18 t18"}, {"operateId", "c19 t19"},
                 {"operateTime", "c20 t20"}, {"photo", ""}});
  // For check records the identifier "15" goes into checkPointId, and there is no companyId.
  // Column 11 is isAlarm here.
  ExpectMembers(Document(RecordKind::CheckCar, "cc"),
                {{"id", "cc"}, {"hostName", "c1 t1"}, {"carKind", "c2"}, {"brand", "c3 t3"},
                 {"color", "c4"}, {"carCode", "c5 t5"}, {"engineCode", "c6 t6"},
                 {"frameCode", "c7 t7"}, {"userName", "c8 t8"}, {"checkTime", "c9 t9"},
                 {"terminalType", "c10 t10"}, {"checkPointId", "15"}, {"isAlarm", "c11 t11"},
                 {"isReader", "c12 t12"}});
  // The birthday "1980年1月2日" loses its three date characters and is not padded, which leaves
  // "198012".
  ExpectMembers(Document(RecordKind::CheckPerson, "cp"),
                {{"id", "cp"}, {"cardId", "c1 t1"}, {"name", "c2 t2"}, {"sex", "c3"},
                 {"birthday", "198012"}, {"nation", "c5"}, {"address", "c6 t6"},
                 {"userName", "c7 t7"}, {"checkTime", "c8 t8"}, {"terminalType", "c9 t9"},
                 {"checkPointId", "15"}, {"isAlarm", "c10 t10"}, {"isReader", "c11 t11"}});
}

TEST_F(RecordLoadersTest, RecordsThatCannotBeReadGiveNoDocument) {
  test::AlertRecorder alerts;
  // Serves as a marker: a failed build must leave the caller's text as it was.
  std::string document = "untouched";
  Status read = BuildRecordDocument(Device(), RecordKind::CheckCar, "nobody", &document);
  EXPECT_EQ(read.code(), StatusCode::kRecordNotWaiting);
  DeviceLayout noDatabase = Device();
  // Only the path in this copy changes, so the device's own database stays in use for the rest of
  // the test.
  noDatabase.dezDb = device.File("none.db3");
  read = BuildRecordDocument(noDatabase, RecordKind::Car, "x", &document);
  EXPECT_EQ(read.ToString(),
            Status(StatusCode::kDatabaseUnopenable).WithPath(noDatabase.dezDb).ToString());
  EXPECT_EQ(document, "untouched");
  // SQLite can create a missing database when it opens one. A failed read must not leave such a
  // file on the device.
  EXPECT_FALSE(test::PathExists(device.File("none.db3")));
  EXPECT_TRUE(alerts.alerts().empty());

  // No config.xml: the record is complete apart from its checkpoint identifier.
  std::filesystem::remove(layout.configXml);
  // Gives just the first two columns. The record must load with the remaining ones unset.
  sample::InsertRow(layout.checkDb, "T_CheckPerson", {"p1", "card"});
  const Json::Value person = Document(RecordKind::CheckPerson, "p1");
  EXPECT_EQ(person["cardId"].asString(), "card");
  EXPECT_EQ(person["checkPointId"].asString(), "");
}

TEST_F(RecordLoadersTest, CodePartAndDateCharacters) {
  EXPECT_EQ(CodePart("02 小型汽车"), "02");
  EXPECT_EQ(CodePart("02"), "02");
  // The code is what stands before the first space, so a leading space leaves nothing.
  EXPECT_EQ(CodePart(" 02"), "");
  EXPECT_EQ(CodePart(""), "");
  EXPECT_EQ(WithoutDateChars("1980年01月02日"), "19800102");
  EXPECT_EQ(WithoutDateChars("1980年1月2日"), "198012");
}

// A line holds 76 characters, made from 57 bytes. A full line gets its break even when nothing
// follows, so 57 bytes give 78 characters, 58 give 78 + 4 = 82, and 114 give 2 * 78 = 156.
TEST(PhotoTextTest, LineLayout) {
  const struct {
    std::size_t bytes;
    std::size_t lineBreakAt;  // 0: none
    std::size_t length;
  } cases[] = {{3, 0, 4}, {57, 76, 78}, {58, 76, 82}, {60, 76, 82}, {114, 76, 156}, {1, 0, 4}};
  for (const auto& c : cases) {
    const std::string text = EncodePhotoBase64(std::string(c.bytes, '\xAB'));
    EXPECT_EQ(text.size(), c.length) << c.bytes;
    // Only the first break is checked by position. For longer texts the total length covers the
    // others.
    if (c.lineBreakAt) {
      EXPECT_EQ(text.substr(c.lineBreakAt, 2), "\r\n") << c.bytes;
    }
  }
  EXPECT_EQ(EncodePhotoBase64("abc"), "YWJj");
  EXPECT_EQ(EncodePhotoBase64("ab"), "YWI=");
  EXPECT_EQ(EncodePhotoBase64("a"), "YQ==");
  EXPECT_EQ(EncodePhotoBase64(std::string(58, '\0')), std::string(76, 'A') + "\r\nAA==");
  EXPECT_EQ(EncodePhotoBase64(std::string(60, '\0')), std::string(76, 'A') + "\r\nAAAA");
  EXPECT_EQ(EncodePhotoBase64(""), "");
}

// Every byte value in every place of a line, against Base64 written out by hand.
TEST(PhotoTextTest, EveryByteInEveryPlace) {
  // An independent encoder, kept simple so that it can be checked by reading. It takes three bytes
  // at a time, packs them into 24 bits and cuts those into four groups of six.
  const auto reference = [](const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text, line;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended, which would
      // set bits above the 24 in use.
      unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
      // `v` has at most 24 bits, so this shift leaves a value below 64 and needs no mask.
      line += alphabet[v >> 18];
      line += alphabet[(v >> 12) & 63];
      // '=' stands for a missing second byte's character; the next line does the same for the
      // third. One byte gives "==" and two give "=".
      line += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
      line += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
      if (line.size() == 76) {
        // A line filled with the help of padding gets no break: 56 bytes make 76 characters ending
        // in '=', and at i = 54 the test 57 <= 56 is false. With 57 bytes it holds and the break
        // is added.
        text += line + (i + 3 <= bytes.size() ? "\r\n" : "");
        line.clear();
      }
    }
    return text + line;
  };
  std::string bytes;
  // Makes 256 full lines of 57 bytes plus 40 more. As 40 is 13 * 3 + 1, the text ends in a short
  // line with "==".
  for (int i = 0; i < 57 * 256 + 40; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 57) & 0xFF));
  // The sizes lie on and beside the line limits 57 and 114, where the break and the padding meet.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{56}, std::size_t{57},
                           std::size_t{58}, std::size_t{113}, std::size_t{114}, bytes.size()}) {
    const std::string part = bytes.substr(0, size);
    EXPECT_EQ(EncodePhotoBase64(part), reference(part)) << size;
  }
}

TEST_F(RecordLoadersTest, PhotosByRecordIdAndNumber) {
  // The folder name is "20" followed by the six characters after the first twelve: here 261215.
  const std::string id = "320100000001261215080001000001";  // day folder 20261215
  std::vector<std::string> row(21);
  row[0] = id;
  // Index 19 is the upload mark; "0" lets the row be loaded.
  row[19] = "0";
  sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
  const std::string day = layout.photoDir + "20261215/";
  test::MakeDirs(day);
  test::WriteFile(day + id + "z1.jpg", "abc");
  // Photo 2 is left out and photo 4 is empty. Both give empty text, and neither shifts the
  // numbering of the others.
  test::WriteFile(day + id + "z3.jpg", std::string(57, '\0'));
  test::WriteFile(day + id + "z4.jpg", "");

  const Json::Value car = Document(RecordKind::Car, id);
  EXPECT_EQ(car["photo1"].asString(), "YWJj");
  EXPECT_EQ(car["photo2"].asString(), "");
  EXPECT_EQ(car["photo3"].asString(), std::string(76, 'A') + "\r\n");
  EXPECT_EQ(car["photo4"].asString(), "");

  // A path is built whether or not the file exists; z2 was never written.
  EXPECT_EQ(PhotoPath(Device(), id, 2), day + id + "z2.jpg");
  // Number 0 adds no "z" suffix. An id shorter than twelve characters has no day part, so the
  // folder is plain "20".
  EXPECT_EQ(PhotoPath(Device(), "P1", 0), layout.photoDir + "20/P1.jpg");
  // The day part is taken as bytes and not checked for digits. The two characters after the
  // twelfth are six bytes in UTF-8, so both fit whole.
  EXPECT_EQ(PhotoPath(Device(), "123456789012中文", 0),
            layout.photoDir + "20中文/123456789012中文.jpg");
}

TEST_F(RecordLoadersTest, RecordIdsNeverSteerThePhotoPath) {
  // The third id would split into folders or climb out if it held a slash, as the first two do;
  // being empty, it names no record. The last one holds a zero byte, and a path passed on as a C
  // string would end there and name another file.
  for (const std::string& id : std::vector<std::string>{"../../secret", "a/b", "",
                                                         std::string("a\0b", 3)}) {
    EXPECT_EQ(PhotoPath(Device(), id, 1), "") << id;
  }
  // Without a '/' an id names one file in its day folder, dots and backslashes included: such
  // a record's photos are found and sent, not dropped.
  for (const std::string id : {"x..y", "a\\b", ".."}) {
    // Even ".." is harmless as a name, because the suffix turns it into "..z1.jpg".
    EXPECT_EQ(PhotoPath(Device(), id, 1), layout.photoDir + "20/" + id + "z1.jpg") << id;
  }
  // A person whose id climbs out of the photo folder gets no photo, though the file exists.
  test::WriteFile(layout.photoDir + "secret.jpg", "top secret");
  std::vector<std::string> person(25);
  person[0] = "../secret";
  // A person row is 25 columns wide, so its upload mark is at index 23.
  person[23] = "0";
  sample::InsertRow(layout.dezDb, "T_DEZ_CJPERSON", person);
  const Json::Value loaded = Document(RecordKind::Person, "../secret");
  // The id itself is sent unchanged. Only the photo is withheld, and the record still loads.
  EXPECT_EQ(loaded["personId"].asString(), "../secret");
  EXPECT_EQ(loaded["photo"].asString(), "");
}

TEST_F(RecordLoadersTest, PhotosAreReadOnlyFromRegularFilesOnTheDevice) {
  const std::string id = "320100000001261215080001000001";
  std::vector<std::string> row(21);
  row[0] = id;
  row[19] = "0";
  sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
  const std::string day = layout.photoDir + "20261215/";
  test::MakeDirs(day);
  test::TempDir outside;
  test::WriteFile(outside.File("shadow"), "secret");
  // Serves as the target of the link that stays on the device. Its name follows no photo pattern,
  // so it can be reached through that link alone.
  test::WriteFile(day + "inside.bin", "abc");
  // 1: a link off the device; 2: a FIFO nobody writes to; 3: a link that stays on the device;
  // 4: a folder.
  ASSERT_EQ(::symlink(outside.File("shadow").c_str(), (day + id + "z1.jpg").c_str()), 0);
  // A plain open for reading would block here until a writer appears, and the test would hang.
  ASSERT_EQ(::mkfifo((day + id + "z2.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((day + "inside.bin").c_str(), (day + id + "z3.jpg").c_str()), 0);
  test::MakeDirs(day + id + "z4.jpg");

  const Json::Value car = Document(RecordKind::Car, id);  // returns, even with the FIFO there
  // Unsuitable files count as missing photos, so the record still loads and its one acceptable
  // photo arrives.
  EXPECT_EQ(car["carId"].asString(), id);
  EXPECT_EQ(car["photo1"].asString(), "");
  EXPECT_EQ(car["photo2"].asString(), "");
  EXPECT_EQ(car["photo3"].asString(), "YWJj");
  EXPECT_EQ(car["photo4"].asString(), "");
}

TEST_F(RecordLoadersTest, ConfigFileIsReadSafelyToo) {
  // The old file must go first, because neither mkfifo nor symlink replaces an existing name.
  std::filesystem::remove(layout.configXml);
  ASSERT_EQ(::mkfifo(layout.configXml.c_str(), 0644), 0);
  EXPECT_EQ(ReadDeviceCheckpointId(Device()), "");
  std::filesystem::remove(layout.configXml);
  test::TempDir outside;
  // The file is well formed and names 99, so an empty result can only mean that the link off the
  // device was not followed.
  test::WriteFile(outside.File("config.xml"), "<config><checkpoint id=\"99\"/></config>");
  ASSERT_EQ(::symlink(outside.File("config.xml").c_str(), layout.configXml.c_str()), 0);
  EXPECT_EQ(ReadDeviceCheckpointId(Device()), "");
}

TEST_F(RecordLoadersTest, LoadReportsWhyARecordCannotBeRead) {
  std::vector<std::string> row(21);
  row[0] = "done";
  row[19] = "1";
  sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
  // Shared by the calls below, which are expected to fail, so its content is never examined.
  LoadedRecord<CarRecord> loaded;
  EXPECT_FALSE(LoadRecord(Device(), "done", "15", &loaded).ok());    // already uploaded
  EXPECT_FALSE(LoadRecord(Device(), "nobody", "15", &loaded).ok());  // gone

  if (::geteuid() != 0) {  // root reads whatever the mode says
    // Reuses the row under a new id whose day part gives the folder 20261215, so the photo is
    // found under that name.
    row[0] = "320100000001261215080001000001";
    row[19] = "0";
    sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
    const std::string day = layout.photoDir + "20261215/";
    test::MakeDirs(day);
    test::WriteFile(day + row[0] + "z1.jpg", "abc");
    ::chmod((day + row[0] + "z1.jpg").c_str(), 0);
    // With mode 0 the photo exists but cannot be opened. The load fails as a whole instead of
    // passing on a record without its photo, and the status carries the photo's path so that the
    // cause can be shown.
    const Status status = LoadRecord(Device(), row[0], "15", &loaded);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), StatusCode::kPhotoUnreadable);
    EXPECT_NE(status.path().find("z1.jpg"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrel
