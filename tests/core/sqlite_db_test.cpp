/*
 * Opens real database files in a temporary folder through CDbSQLite, runs CSqlStatement on them
 * and checks the results together with the recorded alerts. Trouble surfaces when a statement is
 * run: a failed open or preparation comes out as an alert from NextRow or Execute. The two fill an
 * alert differently: NextRow puts its name and the code in the first text, Execute puts the code
 * first and its name second.
 */
#include "devicedb/sqlite_db.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sample_device.h"
#include "support/alert_recorder.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::AlertRecorder;
using test::PathExists;
using test::RecordedAlert;
using test::TempDir;

class SqliteDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("t.db3");
    // The NULL in v is there for the column checks.
    sample::ExecSql(path, "CREATE TABLE t (id TEXT, v TEXT); INSERT INTO t VALUES ('a', NULL);");
  }
  TempDir dir;
  std::string path;
  AlertRecorder alerts;
};

TEST_F(SqliteDbTest, MissingFileIsNotCreated) {
  CDbSQLite db;
  EXPECT_FALSE(db.Open(dir.File("missing.db3")));
  EXPECT_FALSE(PathExists(dir.File("missing.db3")));
  // The failed Open adds no alert of its own; the single one comes from stepping a statement that
  // has no open database.
  CSqlStatement query(db, "SELECT 1");
  EXPECT_FALSE(query.NextRow());
  EXPECT_EQ(alerts.alerts(), (std::vector<RecordedAlert>{{"CSqlStatement::NextRow SQLITE_MISUSE", ""}}));
}

TEST_F(SqliteDbTest, RowsNullsAndEmptyResults) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  CSqlStatement query(db, "SELECT id, v FROM t WHERE id=?");
  ASSERT_TRUE(query.BindText(1, "a"));
  ASSERT_TRUE(query.NextRow());
  EXPECT_EQ(query.ColumnText(0), "a");
  EXPECT_EQ(query.ColumnText(1), "");  // NULL is the empty text, never "(null)"
  EXPECT_EQ(query.ColumnText(7), "");  // a column the row does not have
  EXPECT_FALSE(query.NextRow());

  CSqlStatement none(db, "SELECT id FROM t WHERE id='zz'");
  EXPECT_FALSE(none.NextRow());
  CSqlStatement update(db, "UPDATE t SET v='x' WHERE id=?");
  update.BindText(1, "no such id");
  // Matching no row is still success, and neither that nor running out of rows raises an alert.
  EXPECT_TRUE(update.Execute());
  EXPECT_TRUE(alerts.alerts().empty());
}

TEST_F(SqliteDbTest, FailedPreparationShowsMisuseAtTheStep) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  CSqlStatement query(db, "SELECT * FROM no_such_table");
  EXPECT_FALSE(query.NextRow());
  CSqlStatement update(db, "UPDATE no_such_table SET a=1");
  EXPECT_FALSE(update.Execute());
  EXPECT_EQ(alerts.alerts(),
            (std::vector<RecordedAlert>{{"CSqlStatement::NextRow SQLITE_MISUSE", ""},
                                        {"SQLITE_MISUSE", "CSqlStatement::Execute"}}));
}

TEST_F(SqliteDbTest, LockedDatabaseShowsBusy) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  // Both are built before the lock is taken because preparing reads the schema: behind the lock
  // that would fail, and the step would report SQLITE_MISUSE, as in the test above.
  CSqlStatement query(db, "SELECT id FROM t");
  CSqlStatement update(db, "UPDATE t SET v='x'");
  // Another program takes the database while the statements wait to run.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // An exclusive transaction shuts out readers as well as writers, so the SELECT fails too.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(query.NextRow());
  EXPECT_FALSE(update.Execute());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(alerts.alerts(),
            (std::vector<RecordedAlert>{{"CSqlStatement::NextRow SQLITE_BUSY", ""},
                                        {"SQLITE_BUSY", "CSqlStatement::Execute"}}));
}

TEST_F(SqliteDbTest, NotADatabase) {
  test::WriteFile(dir.File("junk.db3"), std::string(4096, 'x'));
  CDbSQLite db;
  ASSERT_TRUE(db.Open(dir.File("junk.db3")));  // SQLite reads lazily
  CSqlStatement query(db, "SELECT * FROM t");
  EXPECT_FALSE(query.NextRow());
  EXPECT_EQ(alerts.alerts().size(), 1u);
}

TEST_F(SqliteDbTest, TextInTheHandheldsCodePageIsKept) {
  // 大众 in GB18030, as a handheld writing its own code page stores it.
  sample::ExecSql(path, "INSERT INTO t VALUES ('gbk', CAST(X'B4F3D6DA' AS TEXT))");
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  CSqlStatement query(db, "SELECT v FROM t WHERE id='gbk'");
  ASSERT_TRUE(query.NextRow());
  // The stored bytes are not valid UTF-8, yet ColumnText returns UTF-8.
  EXPECT_EQ(query.ColumnText(0), "大众");
}

TEST_F(SqliteDbTest, DatabasesOffTheDeviceAreNotOpened) {
  TempDir device;
  ASSERT_EQ(::symlink(path.c_str(), device.File("dez.db3").c_str()), 0);
  ASSERT_EQ(::mkfifo(device.File("fifo.db3").c_str(), 0644), 0);
  CDbSQLite db;
  // The link lies in the device's folder but its target does not. The last check opens that same
  // target under its own folder, so the place decides, not the file.
  EXPECT_FALSE(db.Open(device.File("dez.db3"), device.path()));
  EXPECT_FALSE(db.Open(device.File("fifo.db3"), device.path()));
  EXPECT_TRUE(db.Open(path, dir.path()));
}

}  // namespace
}  // namespace tavrel
