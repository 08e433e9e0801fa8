#include "devicedb/upload_store.h"

#include <gtest/gtest.h>

#include "config/date_text.h"
#include "config/device_layout.h"
#include "config/settings.h"
#include "sample_device.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

std::string Column(const std::string& dbPath, const std::string& sql) {
  CDbSQLite db;
  EXPECT_TRUE(db.Open(dbPath));
  CSqlStatement query(db, sql);
  return query.NextRow() ? query.ColumnText(0) : "<none>";
}

class UploadStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
    std::vector<std::string> car(21);
    car[0] = "it's";
    car[19] = "0";
    sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", car);
    sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", car);  // a second row of the same id
    sample::InsertRow(layout.checkDb, "T_CheckPerson", {"o'k", "first"});
    sample::InsertRow(layout.checkDb, "T_CheckPerson", {"o'k", "second"});
  }
  DeviceLayout Device() const { return MakeDeviceLayout(device.path()); }
  std::string Marks() { return Column(layout.dezDb, "SELECT group_concat(F_ISUPLOAD) FROM T_DEZ_CJCAR"); }
  std::string CheckCards() {
    return Column(layout.checkDb, "SELECT group_concat(F_CardId) FROM T_CheckPerson");
  }

  test::ScopedSettings settings;
  test::TempDir device;
  sample::DeviceLayout layout{device.path()};
};

TEST_F(UploadStoreTest, ExactlyTheRowIsChangedAndKeptOnlyWhenCommitted) {
  UploadStore cars;
  ASSERT_TRUE(cars.Open(Device(), RecordKind::Car).ok());
  ASSERT_TRUE(cars.Begin().ok());
  ASSERT_TRUE(cars.SettleRow({"it's", 1}).ok());
  cars.Rollback();
  EXPECT_EQ(Marks(), "0,0");

  ASSERT_TRUE(cars.Begin().ok());
  ASSERT_TRUE(cars.SettleRow({"it's", 1}).ok());
  ASSERT_TRUE(cars.Commit().ok());
  EXPECT_EQ(Marks(), "1,0");
  const std::string stamp = Column(layout.dezDb, "SELECT F_UPLOADTIME FROM T_DEZ_CJCAR WHERE rowid=1");
  EXPECT_EQ(stamp.substr(0, 8), GetNowText().substr(0, 8));
  // Marked once: the same row again is not there to mark.
  ASSERT_TRUE(cars.Begin().ok());
  EXPECT_FALSE(cars.SettleRow({"it's", 1}).ok());

  UploadStore checks;
  ASSERT_TRUE(checks.Open(Device(), RecordKind::CheckPerson).ok());
  ASSERT_TRUE(checks.Begin().ok());
  ASSERT_TRUE(checks.SettleRow({"o'k", 1}).ok());
  EXPECT_EQ(CheckCards(), "first,second");  // not yet committed: others still see it
  ASSERT_TRUE(checks.Commit().ok());
  EXPECT_EQ(CheckCards(), "second");

  // Left open when the store goes: undone.
  {
    UploadStore open;
    ASSERT_TRUE(open.Open(Device(), RecordKind::CheckPerson).ok());
    ASSERT_TRUE(open.Begin().ok());
    ASSERT_TRUE(open.SettleRow({"o'k", 2}).ok());
  }
  EXPECT_EQ(CheckCards(), "second");
}

// Whatever a trigger of the device's database does with the change, no other row ends up
// marked or deleted, and the change is refused before anything could be sent.
TEST_F(UploadStoreTest, TriggersThatReachOtherRowsOrAbortAreRefused) {
  const struct {
    RecordKind kind;
    const char* trigger;
    bool refused;  // the change ran, but reached further than its row
  } cases[] = {
      {RecordKind::Car,
       "CREATE TRIGGER t AFTER UPDATE OF F_ISUPLOAD ON T_DEZ_CJCAR BEGIN "
       "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='1' WHERE F_ISUPLOAD='0'; END",
       true},
      {RecordKind::CheckPerson,
       "CREATE TRIGGER t AFTER DELETE ON T_CheckPerson BEGIN DELETE FROM T_CheckPerson; END", true},
      {RecordKind::Car,
       "CREATE TRIGGER t BEFORE UPDATE ON T_DEZ_CJCAR BEGIN SELECT RAISE(ABORT,'read only'); END",
       false},
  };
  for (const auto& c : cases) {
    const std::string& db = IsCheckKind(c.kind) ? layout.checkDb : layout.dezDb;
    sample::ExecSql(db, c.trigger);
    UploadStore store;
    ASSERT_TRUE(store.Open(Device(), c.kind).ok());
    ASSERT_TRUE(store.Begin().ok());
    const Status settled = store.SettleRow({"", 1});
    EXPECT_FALSE(settled.ok()) << c.trigger;
    EXPECT_EQ(settled.code() == StatusCode::kMarkReachedOtherRows, c.refused) << settled.ToString();
    store.Rollback();
    EXPECT_EQ(Marks(), "0,0") << c.trigger;
    EXPECT_EQ(CheckCards(), "first,second") << c.trigger;
    sample::ExecSql(db, "DROP TRIGGER t");
  }
}

// A constraint that would resolve a conflict by deleting the other row (an uploaded record here)
// does not get to: the change fails instead.
TEST_F(UploadStoreTest, AConflictNeverDeletesAnotherRow) {
  sample::ExecSql(layout.dezDb,
                  "DROP TABLE T_DEZ_CJCAR;"
                  "CREATE TABLE T_DEZ_CJCAR (F_CARID TEXT, F_ISUPLOAD TEXT, F_UPLOADTIME TEXT,"
                  " UNIQUE (F_CARID, F_ISUPLOAD) ON CONFLICT REPLACE);"
                  "INSERT INTO T_DEZ_CJCAR VALUES ('a','0',''),('a','1','20261214080000');");
  UploadStore cars;
  ASSERT_TRUE(cars.Open(Device(), RecordKind::Car).ok());
  ASSERT_TRUE(cars.Begin().ok());
  EXPECT_FALSE(cars.SettleRow({"a", 1}).ok());
  cars.Rollback();
  EXPECT_EQ(Marks(), "0,1");
}

}  // namespace
}  // namespace tavrel
