/*
 * Checks how UploadStore settles a record after upload: a car row gets its mark and a time, a
 * check row is deleted. A change runs as Open, Begin, SettleRow, then Commit or Rollback, and the
 * tests read the tables back through a separate connection to see what was really kept. Triggers
 * and a replacing constraint are added to the device's database to show that settling one row
 * fails rather than alter the mark of another row or delete it.
 */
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
  // Both tables get two rows with the same id, so an id alone cannot tell which row to settle; the
  // row numbers 1 and 2 can. The quotes in the ids would break SQL that pasted them in unescaped.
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
  // Must stay below device: members are initialised in declaration order, and this one reads the
  // device's path.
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
  // Compares only the first eight characters, the day, since the clock moves on between settling
  // and this check.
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
    // Row number 2, since row 1 was deleted by the commit above and the remaining row keeps its
    // number. The inner scope ends the store before the next read.
    ASSERT_TRUE(open.SettleRow({"o'k", 2}).ok());
  }
  EXPECT_EQ(CheckCards(), "second");
}

// Whatever a trigger of the device's database does with the change, no other record ends up
// marked, unmarked or deleted; what it writes elsewhere, or to the row itself, is its own.
TEST_F(UploadStoreTest, TriggersMayWriteElsewhereButNeverSettleAnotherRecord) {
  sample::ExecSql(layout.dezDb,
                  "CREATE TABLE audit (what TEXT); CREATE TABLE counter (n INTEGER);"
                  "INSERT INTO counter VALUES (0);");
  sample::ExecSql(layout.checkDb, "CREATE TABLE archive (card TEXT)");
  // kSettled expects success, kRefused the specific code kMarkReachedOtherRows, and kFailed an
  // error with some other code.
  enum Outcome { kSettled, kRefused, kFailed };
  // Each case settles row 1, so a refused one is where the trigger reaches row 2. In the cascade,
  // marking row 1 inserts into audit, whose own trigger t2 then sets row 2 to '2'.
  const struct {
    const char* what;
    RecordKind kind;
    const char* trigger;
    Outcome outcome;
  } cases[] = {
      {"an audit line in another table", RecordKind::Car,
       "CREATE TRIGGER t AFTER UPDATE ON T_DEZ_CJCAR BEGIN "
       "INSERT INTO audit VALUES ('marked ' || NEW.rowid); END",
       kSettled},
      {"a counter elsewhere", RecordKind::Car,
       "CREATE TRIGGER t AFTER UPDATE OF F_ISUPLOAD ON T_DEZ_CJCAR BEGIN "
       "UPDATE counter SET n = n + 1; END",
       kSettled},
      {"the check archived before it goes", RecordKind::CheckPerson,
       "CREATE TRIGGER t BEFORE DELETE ON T_CheckPerson BEGIN "
       "INSERT INTO archive VALUES (OLD.F_CardId); END",
       kSettled},
      {"another column of the same row", RecordKind::Car,
       "CREATE TRIGGER t AFTER UPDATE OF F_ISUPLOAD ON T_DEZ_CJCAR BEGIN "
       "UPDATE T_DEZ_CJCAR SET F_UPLOADTIME = F_UPLOADTIME || '!' WHERE rowid = NEW.rowid; END",
       kSettled},
      {"every other waiting record marked", RecordKind::Car,
       "CREATE TRIGGER t AFTER UPDATE OF F_ISUPLOAD ON T_DEZ_CJCAR BEGIN "
       "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='1' WHERE F_ISUPLOAD='0'; END",
       kRefused},
      {"a cascade through another table", RecordKind::Car,
       "CREATE TRIGGER t AFTER UPDATE OF F_ISUPLOAD ON T_DEZ_CJCAR BEGIN "
       "INSERT INTO audit VALUES ('cascade'); END;"
       "CREATE TRIGGER t2 AFTER INSERT ON audit BEGIN "
       "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='2' WHERE rowid <> 1; END",
       kRefused},
      {"every check deleted", RecordKind::CheckPerson,
       "CREATE TRIGGER t AFTER DELETE ON T_CheckPerson BEGIN DELETE FROM T_CheckPerson; END",
       kRefused},
      {"an update that aborts", RecordKind::Car,
       "CREATE TRIGGER t BEFORE UPDATE ON T_DEZ_CJCAR BEGIN SELECT RAISE(ABORT,'read only'); END",
       kFailed},
  };
  for (const auto& c : cases) {
    const std::string& db = IsCheckKind(c.kind) ? layout.checkDb : layout.dezDb;
    sample::ExecSql(db, c.trigger);
    UploadStore store;
    ASSERT_TRUE(store.Open(Device(), c.kind).ok());
    ASSERT_TRUE(store.Begin().ok());
    // The id is left empty and the settled cases still succeed, so here the row number alone picks
    // the row.
    const Status settled = store.SettleRow({"", 1});
    EXPECT_EQ(settled.ok(), c.outcome == kSettled) << c.what << ": " << settled.ToString();
    EXPECT_EQ(settled.code() == StatusCode::kMarkReachedOtherRows, c.outcome == kRefused)
        << c.what << ": " << settled.ToString();
    // Undoes successful cases as well, so every case starts from the same two cars and two checks.
    // It also ends the write transaction, which would otherwise block dropping the triggers below.
    store.Rollback();
    EXPECT_EQ(Marks(), "0,0") << c.what;
    EXPECT_EQ(CheckCards(), "first,second") << c.what;
    // Each case reuses the name t, so it has to go before the next one is created; t2 exists only
    // after the cascade case.
    sample::ExecSql(db, "DROP TRIGGER t; DROP TRIGGER IF EXISTS t2");
  }
}

// A constraint that would resolve a conflict by deleting the other row (an uploaded record here)
// does not get to: the change fails instead.
TEST_F(UploadStoreTest, AConflictNeverDeletesAnotherRow) {
  // Marking row 1 would turn ('a','0') into ('a','1'), which row 2 already holds. Under ON
  // CONFLICT REPLACE, a plain UPDATE would then delete row 2 and report success.
  sample::ExecSql(layout.dezDb,
                  "DROP TABLE T_DEZ_CJCAR;"
                  "CREATE TABLE T_DEZ_CJCAR (F_CARID TEXT, F_ISUPLOAD TEXT, F_UPLOADTIME TEXT,"
                  " UNIQUE (F_CARID, F_ISUPLOAD) ON CONFLICT REPLACE);"
                  "INSERT INTO T_DEZ_CJCAR VALUES ('a','0',''),('a','1','20261214080000');");
  UploadStore cars;
  ASSERT_TRUE(cars.Open(Device(), RecordKind::Car).ok());
  ASSERT_TRUE(cars.Begin().ok());
  // This is the telling check: the rollback below would bring back a deleted row too, so the marks
  // alone could not show that the replacement was prevented.
  EXPECT_FALSE(cars.SettleRow({"a", 1}).ok());
  cars.Rollback();
  EXPECT_EQ(Marks(), "0,1");
}

}  // namespace
}  // namespace tavrel
