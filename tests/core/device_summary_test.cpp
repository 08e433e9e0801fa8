/*
 * Checks SummarizeDevice against a sample device: the waiting records of each kind, the copies of
 * the lists, and what is reported when a database cannot be read. SetUp writes default settings
 * and builds the device in a temporary folder; the tests then damage or add files and compare the
 * summary with a table of expectations. The date is passed in and the list files' times are set by
 * hand, so the outcome does not depend on the day of the run.
 */
#include "sync/device_summary.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "config/settings.h"
#include "list_image.h"
#include "sample_device.h"
#include "support/alert_recorder.h"
#include "support/temp_dir.h"
#include "upload/plain_upload_list.h"
#include "upload/upload_jobs.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToday = "20130521";

// Local wall-clock time on `day` of May 2013.
std::time_t LocalTime(int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = 2013 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Negative: mktime works out itself whether summer time applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void SetModified(const std::string& path, std::time_t when) {
  // Access and modification time alike, in whole seconds, so that the test can compare with a
  // time_t exactly.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every file beneath `root` with its size and modification time: what reading must not change.
using Files = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;
Files Snapshot(const std::string& root) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are left out, yet a journal or lock file left behind would show as an extra entry.
    if (!entry.is_regular_file()) continue;
    files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
  }
  return files;
}

class DeviceSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::SampleOptions options;
    options.cars = 4;
    options.persons = 2;
    options.articles = 0;
    options.checkPersons = 3;
    options.checkCars = 1;
    options.photoBytes = 0;
    sample::MakeSampleDevice(device.path(), options);
    // One of the four cars is marked as uploaded, which leaves the 3 the tests expect.
    sample::ExecSql(layout.dezDb, "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='1' WHERE rowid=2");
  }
  // Built anew on each call, so a changed setting takes effect; layout below holds the sample's
  // own paths instead.
  DeviceLayout Device() const { return MakeDeviceLayout(device.path()); }
  std::string ListFile(const std::string& name) const {
    return layout.blacklistDir + name + ".db3";
  }

  // Members are built in this order: layout needs device's path, and settings outlive both.
  test::ScopedSettings settings;
  test::TempDir device;
  sample::DeviceLayout layout{device.path()};
};

TEST_F(DeviceSummaryTest, CountsAreTheRowsEachListingShows) {
  const auto before = Snapshot(device.path());
  const DeviceSummary summary = SummarizeDevice(Device(), kToday);
  // In the order of RecordKind: 4 cars less 1 uploaded, 2 persons, 0 articles, 3 checkPersons, 1
  // checkCars.
  const int expected[kRecordKindCount] = {3, 2, 0, 3, 1};
  for (int k = 0; k < kRecordKindCount; ++k) {
    const auto kind = static_cast<RecordKind>(k);
    const WaitingCount& waiting = summary.waiting[static_cast<std::size_t>(k)];
    EXPECT_TRUE(waiting.why.ok()) << FactsOf(kind).name << ": " << waiting.why.ToString();
    EXPECT_EQ(waiting.count, expected[k]) << FactsOf(kind).name;
    // Asked separately, so the summary and the upload listing cannot drift apart unnoticed.
    PlainUploadList listing;
    PendingQueryJob(&listing, Device(), kind);
    EXPECT_EQ(listing.count(), waiting.count) << FactsOf(kind).name;
  }
  // Read only: no journal, no lock, nothing touched.
  EXPECT_EQ(Snapshot(device.path()), before);
}

TEST_F(DeviceSummaryTest, ADatabaseThatCannotBeReadIsNoCountOfNothing) {
  test::TempDir outside;
  sqlite3* holder = nullptr;
  // The counts are per kind, and a database that fails leaves 0 there; the two flags tell that 0
  // from a real one. A lacking table is a true 0, a lacking file a failure.
  const struct {
    const char* what;
    std::function<void()> make;
    std::array<int, kRecordKindCount> counts;
    bool dezFails, checkFails;
    StatusCode cause;  // of the failure, which names the database
    int sqlite;        // the cause's SQLite code, where it has one
  } cases[] = {
      {"a table the database lacks counts none",
       [&] { sample::ExecSql(layout.checkDb, "DROP TABLE T_CheckCar"); },
       {3, 2, 0, 3, 0}, false, false, StatusCode::kOk, 0},
      {"a missing Check.db3", [&] { fs::remove(layout.checkDb); },
       {3, 2, 0, 0, 0}, false, true, StatusCode::kFileMissing, 0},
      {"a damaged Check.db3", [&] { test::WriteFile(layout.checkDb, std::string(4096, 'x')); },
       {3, 2, 0, 0, 0}, false, true, StatusCode::kRecordUnreadable, SQLITE_NOTADB},
      {"a dez.db3 leading off the device",
       [&] {
         // The path still leads to a whole database, so only its place off the device can be the
         // cause.
         fs::rename(layout.dezDb, outside.File("dez.db3"));
         fs::create_symlink(outside.File("dez.db3"), layout.dezDb);
       },
       {0, 0, 0, 3, 1}, true, false, StatusCode::kFileOutsideDevice, 0},
      {"a dez.db3 another program holds locked",
       [&] {
         sqlite3_open(layout.dezDb.c_str(), &holder);
         // The lock lasts as long as holder stays open, which is until the summary has been taken.
         ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
       },
       {0, 0, 0, 3, 1}, true, false, StatusCode::kRecordUnreadable, SQLITE_BUSY},
  };
  for (const auto& c : cases) {
    // Each case damages the device, so the next starts from an empty folder and a fresh sample.
    fs::remove_all(device.path());
    fs::create_directories(device.path());
    SetUp();
    c.make();
    // Created after the damage, so it covers the summary alone; failures are to come back in the
    // result, not as alerts.
    test::AlertRecorder alerts;
    const DeviceSummary summary = SummarizeDevice(Device(), kToday, std::chrono::milliseconds(100));
    // Frees the lock and sets holder to null, so the next case does not close it again; closing
    // null does nothing.
    sqlite3_close_v2(std::exchange(holder, nullptr));
    EXPECT_TRUE(alerts.alerts().empty()) << c.what;
    for (int k = 0; k < kRecordKindCount; ++k) {
      const auto kind = static_cast<RecordKind>(k);
      const WaitingCount& waiting = summary.waiting[static_cast<std::size_t>(k)];
      const std::string about = std::string(c.what) + ", " + FactsOf(kind).name;
      EXPECT_EQ(waiting.count, c.counts[static_cast<std::size_t>(k)]) << about;
      // Check kinds are read from Check.db3, the others from dez.db3: with Check.db3 missing, the
      // first three kinds must still be ok with 3, 2 and 0.
      if (!(IsCheckKind(kind) ? c.checkFails : c.dezFails)) {
        EXPECT_TRUE(waiting.why.ok()) << about << ": " << waiting.why.ToString();
        continue;
      }
      EXPECT_EQ(waiting.why.code(), StatusCode::kDatabaseUnopenable) << about;
      EXPECT_EQ(waiting.why.path(), KindDatabase(Device(), kind)) << about;
      ASSERT_NE(waiting.why.cause(), nullptr) << about;
      EXPECT_EQ(waiting.why.cause()->code(), c.cause) << about << ": " << waiting.why.ToString();
      EXPECT_EQ(waiting.why.cause()->sqlite(), c.sqlite) << about;
    }
  }
}

TEST_F(DeviceSummaryTest, ListsAreSeenWhereTheDownloadPutsThem) {
  const std::string list = sim::MakeListImage(3000, 1);
  test::WriteFile(ListFile("Escapee"), list);
  // Set after the write, which would move the time again. Midnight itself already belongs to the
  // day; one second earlier, as for Suspect below, does not.
  SetModified(ListFile("Escapee"), LocalTime(21, 0, 0, 0));
  // Of today, but a database's header alone: not today's list.
  test::WriteFile(ListFile("Investigate"), list.substr(0, 100));
  SetModified(ListFile("Investigate"), LocalTime(21, 9, 0, 0));
  test::WriteFile(ListFile("Suspect"), std::string(10, 's'));
  SetModified(ListFile("Suspect"), LocalTime(20, 23, 59, 59));
  test::WriteFile(ListFile("Important"), "");
  SetModified(ListFile("Important"), LocalTime(21, 23, 59, 59));
  // Neither is a list the handheld can read.
  fs::create_directory(ListFile("Drug"));
  test::WriteFile(device.File("Petition.db3"), "off in the root");
  // The target is a regular file on the device, yet a link does not count as a list.
  fs::create_symlink(device.File("Petition.db3"), ListFile("Petition"));

  const DeviceSummary summary = SummarizeDevice(Device(), kToday);
  const struct {
    const char* name;
    bool present;
    std::uint64_t size;
    std::time_t modified;
    bool today;
  } expected[] = {
      {"Escapee", true, list.size(), LocalTime(21, 0, 0, 0), true},
      {"Suspect", true, 10, LocalTime(20, 23, 59, 59), false},
      {"BDQCar", false, 0, 0, false},
      {"SuspectCar", false, 0, 0, false},
      {"Investigate", true, 100, LocalTime(21, 9, 0, 0), false},
      {"Drug", false, 0, 0, false},
      {"Petition", false, 0, 0, false},
      {"Important", true, 0, LocalTime(21, 23, 59, 59), false},
  };
  for (const auto& e : expected) {
    const ListCopy& copy = summary.lists[static_cast<std::size_t>(FindBlacklist(e.name))];
    EXPECT_EQ(copy.present, e.present) << e.name;
    EXPECT_EQ(copy.today, e.today) << e.name;
    if (!e.present) continue;
    EXPECT_EQ(copy.size, e.size) << e.name;
    EXPECT_EQ(copy.modified, std::chrono::system_clock::from_time_t(e.modified)) << e.name;
  }

  // Without a list folder setting the lists have no place, and the root is not one.
  test::WriteFile(device.File("Escapee.db3"), "not a list folder");
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", ""));
  // The loop binds to a member of the temporary summary, which keeps that alive until the loop
  // ends.
  for (const ListCopy& copy : SummarizeDevice(Device(), kToday).lists) EXPECT_FALSE(copy.present);
}

}  // namespace
}  // namespace tavrel
