/*
 * Checks how record kinds are named, which rows of each device database are listed as waiting, and
 * how the device's identity is read. The fixture builds a fresh device folder with empty tables; a
 * test inserts rows through the sample helpers and then runs the pending query on its own
 * connection. Listings are compared whole, so both a wrong row and a wrong order fail.
 */
#include "devicedb/record_kind.h"
#include "job_texts.h"

#include <gtest/gtest.h>

#include "config/date_text.h"
#include "config/settings.h"
#include "devicedb/sqlite_db.h"
#include "sample_device.h"
#include "support/alert_recorder.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::AlertRecorder;
using test::PathExists;

class RecordKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  }
  std::vector<std::vector<std::string>> List(RecordKind kind, const std::string& dbPath) {
    CDbSQLite db;
    EXPECT_TRUE(db.Open(dbPath));
    // The statement is declared after the connection, so it is destroyed first and never outlives
    // its database.
    CSqlStatement query(db, PendingQuery(kind));
    std::vector<std::vector<std::string>> rows;
    while (query.NextRow()) rows.push_back({query.ColumnText(0), query.ColumnText(1)});
    return rows;
  }
  std::string Column(const std::string& dbPath, const std::string& sql) {
    CDbSQLite db;
    EXPECT_TRUE(db.Open(dbPath));
    CSqlStatement query(db, sql);
    return query.NextRow() ? query.ColumnText(0) : "<none>";
  }

  test::ScopedSettings settings;
  test::TempDir device;
  // Members are initialised in order of declaration: `layout` needs the path of `device` and must
  // stay below it.
  sample::DeviceLayout layout{device.path()};
};

TEST_F(RecordKindTest, DisplayNames) {
  const char* expected[] = {"车辆信息", "人员信息", "物品信息", "人员核查记录", "车辆核查记录", ""};
  const Translate chinese = TranslateWith(Catalogue::Of(Language::kChinese));
  // Kinds 0 to 4 have names. 5 and -1 lie just outside and must give empty text rather than read
  // past the names.
  for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(KindText(kind, chinese), expected[kind]);
  EXPECT_EQ(KindText(-1, chinese), "");
}

TEST_F(RecordKindTest, ListingsShowWaitingRowsInOrder) {
  // id, F_CARCODE (position 5), F_OPETIME (16), F_ISUPLOAD (19)
  auto car = [&](const std::string& id, const std::string& opetime, const std::string& mark) {
    std::vector<std::string> row(21);
    row[0] = id;
    row[5] = "plate-" + id;
    row[16] = opetime;
    row[19] = mark;
    sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
  };
  // B is inserted before A but was handled later the same day, so the expected order A, B, C comes
  // from F_OPETIME and not from insertion.
  car("B", "20130405090703", "0");
  car("A", "20130405080000", "0");
  car("C", "20130406000000", "0");
  // The rows from here on carry the earliest times and would lead the list if they were taken.
  // Only the mark "0" means waiting: "1", empty text and a row inserted without a mark are left
  // out.
  car("done", "20130401000000", "1");
  car("blank", "20130401000000", "");
  sample::ExecSql(layout.dezDb, "INSERT INTO T_DEZ_CJCAR (F_CARID, F_OPETIME) VALUES ('null', '1')");
  EXPECT_EQ(List(RecordKind::Car, layout.dezDb),
            (std::vector<std::vector<std::string>>{{"A", "plate-A"}, {"B", "plate-B"}, {"C", "plate-C"}}));

  // As text "10" sorts before "2", because '1' is less than '2'. By number it would come last.
  for (const char* id : {"3", "10", "2"}) {
    sample::InsertRow(layout.checkDb, "T_CheckCar", {id, "host", "k", "b", "c", "code-" + std::string(id)});
  }
  // Text ids compare as text.
  EXPECT_EQ(List(RecordKind::CheckCar, layout.checkDb),
            (std::vector<std::vector<std::string>>{{"10", "code-10"}, {"2", "code-2"}, {"3", "code-3"}}));
}

TEST_F(RecordKindTest, DeviceIdentity) {
  std::string imei;
  EXPECT_TRUE(ReadDeviceImei(layout.userDb, &imei).ok());
  EXPECT_EQ(imei, "IMEI-1");

  // This folder has no skeleton, so the identity database is missing. That counts as a successful
  // read, and the value left from the first read must be cleared.
  test::TempDir bare;
  AlertRecorder alerts;
  EXPECT_TRUE(ReadDeviceImei(sample::DeviceLayout(bare.path()).userDb, &imei).ok());
  EXPECT_EQ(imei, "");
  EXPECT_FALSE(PathExists(sample::DeviceLayout(bare.path()).userDb));  // nothing created
  EXPECT_TRUE(alerts.alerts().empty());

  // A damaged identity database is a failed read, not a device without an identity.
  test::WriteFile(layout.userDb, std::string(4096, 'x'));
  // The file exists but is no SQLite database, so the read has to fail instead of giving an empty
  // identity.
  EXPECT_FALSE(ReadDeviceImei(layout.userDb, &imei).ok());
}

}  // namespace
}  // namespace tavrel
