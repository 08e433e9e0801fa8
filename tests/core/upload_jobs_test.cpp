#include "upload/upload_jobs.h"

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "config/device_layout.h"
#include "config/settings.h"
#include "sample_device.h"
#include "support/alert_recorder.h"
#include "support/scripted_peer.h"
#include "support/sim_fixture.h"
#include "support/status_words.h"
#include "support/temp_dir.h"
#include "upload/plain_upload_list.h"
#include "upload/journal_entries.h"
#include "upload/journal_upkeep.h"
#include "upload/upload_journal.h"
#include "upload/upload_lock.h"
#include "util/document_digest.h"

namespace tavrel {
namespace {

using Reports = std::vector<std::string>;
using Ids = std::vector<std::string>;

Ids IdsOf(const PlainUploadList& list) {
  Ids ids;
  for (const RecordRow& row : list.Records()) ids.push_back(row.id);
  return ids;
}

class UploadJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
    // Listed by F_OPETIME as A, B, C.
    for (const auto& [id, opetime] : {std::pair{"B", "2"}, {"C", "3"}, {"A", "1"}}) AddCar(id, opetime);
  }
  void AddCar(const std::string& id, const std::string& opetime) {
    std::vector<std::string> row(21);
    row[0] = id;
    row[5] = "plate " + id;
    row[14] = "20130405090703";  // F_INPUTTIME
    row[16] = opetime;
    row[19] = "0";
    sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
  }
  DeviceLayout Device() const { return MakeDeviceLayout(device.path()); }
  Ids Waiting(RecordKind kind = RecordKind::Car) {
    PlainUploadList list;
    PendingQueryJob(&list, Device(), kind);
    return IdsOf(list);
  }
  // The listing, then an upload of what it listed, on one list.
  PlainUploadList QueryAndUpload(RecordKind kind = RecordKind::Car) {
    PlainUploadList list;
    PendingQueryJob(&list, Device(), kind);
    UploadJob(&list, Device(), kind, list.Records());
    return list;
  }

  test::ScopedSettings settings;
  test::TempDir device;
  sample::DeviceLayout layout{device.path()};
};

TEST_F(UploadJobsTest, QueryPutsEveryRowOnTop) {
  PlainUploadList list;
  PendingQueryJob(&list, Device(), RecordKind::Car);
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0"}));
  EXPECT_EQ(IdsOf(list), (Ids{"C", "B", "A"}));
  EXPECT_EQ(list.count(), 3);
  ASSERT_EQ(list.rows()[0].size(), 11u);
  EXPECT_EQ(list.rows()[0][10], "2013-04-05 09:07:03");

  // A long listing arrives in batches, still in the list's order.
  std::string rows = "BEGIN;";
  for (int i = 0; i < 1200; ++i) {
    rows += "INSERT INTO T_DEZ_CJCAR (F_CARID,F_OPETIME,F_ISUPLOAD) VALUES ('N" +
            std::to_string(1000 + i) + "','" + std::to_string(10000 + i) + "','0');";
  }
  sample::ExecSql(layout.dezDb, rows + "COMMIT;");
  const Ids ids = Waiting();
  ASSERT_EQ(ids.size(), 1203u);  // F_OPETIME compares as text: "1" < "10000" < "2"
  EXPECT_EQ((Ids{ids[0], ids[1], ids[2], ids[1201], ids[1202]}),
            (Ids{"C", "B", "N2199", "N1000", "A"}));
}

TEST_F(UploadJobsTest, AllAcceptedInListOrderAndJournaled) {
  test::SimServers sim;
  sim.UseInSettings();
  const PlainUploadList list = QueryAndUpload();
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U3,1", "U3,2", "U3,3", "U0,3"}));
  const auto uploads = sim.uploads();
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_NE(uploads[0].document.find("\"carId\":\"C\""), std::string::npos);
  EXPECT_NE(uploads[2].document.find("\"carId\":\"A\""), std::string::npos);
  EXPECT_TRUE(Waiting().empty());

  // The run's first line; then for each record a line before it leaves, its "accepted" line
  // before the mark, then the attempt's own line.
  const std::string journal = test::ReadFile(GetJournalPlaces().file);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 10);
  const std::size_t started = journal.find("\"kind\":\"car\",\"run\":\"started\"");
  const std::size_t sending = journal.find("\"kind\":\"car\",\"id\":\"C\",\"rowid\":\"2\",\"sending\":");
  const std::size_t accepted = journal.find("\"kind\":\"car\",\"id\":\"C\",\"rowid\":\"2\",\"answer\":\"0\",\"device\":\"accepted\"");
  const std::size_t marked = journal.find("\"kind\":\"car\",\"id\":\"C\",\"rowid\":\"2\",\"answer\":\"0\",\"device\":\"marked\"");
  EXPECT_EQ(started, journal.find("\"kind\"")) << journal;
  EXPECT_LT(started, sending);
  EXPECT_NE(marked, std::string::npos) << journal;
  EXPECT_LT(sending, accepted);
  EXPECT_LT(accepted, marked);
}

TEST_F(UploadJobsTest, StopsAtTheFirstRefusalAndSaysWhy) {
  test::SimServers sim({"0", "-3", "0"});
  sim.UseInSettings();
  const PlainUploadList list = QueryAndUpload();
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U3,1", "U0,-9"}));
  ASSERT_TRUE(list.stoppedAt());
  EXPECT_EQ(list.stoppedAt()->id, "B");
  EXPECT_EQ(list.stoppedAt()->answer, "-3");
  EXPECT_EQ(sim.uploads().size(), 2u);
  EXPECT_EQ(Waiting(), (Ids{"B", "A"}));
  EXPECT_NE(test::ReadFile(GetJournalPlaces().file).find("\"id\":\"B\",\"rowid\":\"1\",\"answer\":\"-3\",\"device\":\"unchanged\""),
            std::string::npos);
}

TEST_F(UploadJobsTest, UnreachableServerStopsAtTheFirstRecord) {
  SetUploadIp("127.0.0.1");
  SetUploadPort("1");
  const PlainUploadList list = QueryAndUpload();
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U0,-9"}));
  EXPECT_EQ(Waiting().size(), 3u);
}

TEST_F(UploadJobsTest, EmptyListSendsNothing) {
  test::SimServers sim;
  sim.UseInSettings();
  const PlainUploadList list = QueryAndUpload(RecordKind::CheckCar);
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U2,0"}));
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(sim.uploads().empty());
}

// Without its journal a run cut off with a record on its way could not tell the next run that
// the server may have it: nothing is sent.
TEST_F(UploadJobsTest, NoUploadWithoutAJournal) {
  test::SimServers sim;
  sim.UseInSettings();
  const std::string journal = GetJournalPlaces().file;
  const std::string folder = journal.substr(0, journal.rfind('/'));
  std::optional<JournalLock> upkeep;
  const struct {
    const char* what;
    std::function<bool()> spoil;  // false: cannot be had here
    int error;                    // 0: busy, not unwritable
  } cases[] = {
      // Another program's upkeep rewriting it, longer than a writer waits.
      {"a journal held by its upkeep",
       [&] {
         upkeep.emplace(journal, JournalLock::Wait::kNot);
         return upkeep->held();
       },
       0},
      {"a folder where the journal belongs", [&] { test::MakeDirs(journal); return true; }, EISDIR},
      {"a full disk",
       [&] {
         // The settings share the folder: they go along, and the rest is filled.
         const std::string settingsText = test::ReadFile(settings.file());
         if (::geteuid() != 0 ||
             ::mount("tavrel-test", folder.c_str(), "tmpfs", 0, "size=65536") != 0) {
           return false;
         }
         test::WriteFile(settings.file(), settingsText);
         std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
         while (filler && std::fputc('f', filler) != EOF && std::fflush(filler) == 0) {
         }
         if (filler) std::fclose(filler);
         return true;
       },
       ENOSPC},
  };
  for (const auto& c : cases) {
    if (!c.spoil()) continue;
    const PlainUploadList list = QueryAndUpload();
    EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U0,-9"})) << c.what;
    ASSERT_TRUE(list.stoppedAt()) << c.what;
    EXPECT_TRUE(list.stoppedAt()->aboutTheRun) << c.what;
    const Status why =
        c.error == 0 ? Status(StatusCode::kJournalBusy).WithPath(journal)
                     : Status(StatusCode::kJournalUnwritable).WithPath(journal).WithErrno(c.error);
    EXPECT_EQ(list.stoppedAt()->reason.ToString(), why.ToString()) << c.what;
    EXPECT_TRUE(sim.uploads().empty()) << c.what;
    EXPECT_EQ(Waiting().size(), 3u) << c.what;
    upkeep.reset();
    ::umount2(folder.c_str(), MNT_DETACH);
    std::filesystem::remove_all(journal);
  }
}

TEST_F(UploadJobsTest, MissingCheckDatabaseIsNotCreated) {
  std::filesystem::remove(layout.checkDb);
  test::AlertRecorder alerts;
  PlainUploadList list;
  PendingQueryJob(&list, Device(), RecordKind::CheckPerson);
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q-1"}));
  EXPECT_EQ(list.count(), std::nullopt);
  EXPECT_FALSE(test::PathExists(layout.checkDb));
  EXPECT_TRUE(alerts.alerts().empty());

  // A table that is missing from an existing database gives the misuse box and an empty list.
  sample::ExecSql(layout.checkDb, "CREATE TABLE other (x TEXT)");
  PlainUploadList again;
  PendingQueryJob(&again, Device(), RecordKind::CheckPerson);
  EXPECT_EQ(again.reports(), (Reports{"Q1", "Q0"}));
  EXPECT_EQ(again.count(), 0);
  EXPECT_EQ(alerts.alerts().size(), 1u);
}

// The handheld's own software takes the database now and then while records go up: every
// record still arrives whole and is marked only after its own upload.
TEST_F(UploadJobsTest, BriefLocksLoseNothing) {
  for (int i = 0; i < 30; ++i) AddCar("L" + std::to_string(10 + i), std::to_string(100 + i));
  test::SimServers sim;
  sim.UseInSettings();
  std::atomic<bool> done{false};
  std::thread locker([&] {
    sqlite3* other = nullptr;
    sqlite3_open(layout.dezDb.c_str(), &other);
    while (!done) {
      if (sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    sqlite3_close(other);
  });
  test::AlertRecorder alerts;
  const PlainUploadList list = QueryAndUpload();
  done = true;
  locker.join();
  EXPECT_EQ(list.reports().back(), "U0,33");
  EXPECT_TRUE(alerts.alerts().empty());
  EXPECT_TRUE(Waiting().empty());
  for (const auto& upload : sim.uploads()) {
    EXPECT_EQ(upload.document.find("\"carNumber\":\"\""), std::string::npos) << upload.document;
  }
}

// A record id written in the handheld's code page is listed, sent and marked like any other.
TEST_F(UploadJobsTest, AnIdInTheHandheldsCodePageGoesUpAndIsMarked) {
  sample::ExecSql(layout.dezDb,
                  "INSERT INTO T_DEZ_CJCAR (F_CARID,F_ISUPLOAD,F_OPETIME) "
                  "VALUES (CAST(X'D6D0B9FA3031' AS TEXT),'0','9')");
  test::SimServers sim;
  sim.UseInSettings();
  const PlainUploadList list = QueryAndUpload();
  EXPECT_EQ(list.reports().back(), "U0,4");
  ASSERT_EQ(sim.uploads().size(), 4u);
  EXPECT_NE(sim.uploads()[0].document.find("\"carId\":\"中国01\""), std::string::npos);
  EXPECT_TRUE(Waiting().empty());
}

// A second run of the same device and kind while one runs (another window, the command line)
// sends nothing and says why.
TEST_F(UploadJobsTest, ASecondRunOfTheSameRecordsIsRefused) {
  test::SimServers sim;
  sim.UseInSettings();
  PlainUploadList list;
  PendingQueryJob(&list, Device(), RecordKind::Car);
  UploadLock running;
  ASSERT_TRUE(UploadLock::Acquire(Device(), RecordKind::Car, &running).ok());
  UploadJob(&list, Device(), RecordKind::Car, list.Records());
  EXPECT_EQ(list.reports().back(), "U0,-9");
  ASSERT_TRUE(list.stoppedAt());
  EXPECT_EQ(test::ChineseText(list.stoppedAt()->reason), "另一个上传正在进行（同一设备的车辆信息），本次未上传");
  EXPECT_TRUE(sim.uploads().empty());

  // Another kind of the same device is another run.
  sample::InsertRow(layout.checkDb, "T_CheckCar", {"1", "plate"});
  EXPECT_EQ(QueryAndUpload(RecordKind::CheckCar).reports().back(), "U0,1");
}

// However the device's database is reached (a link to the device's folder) or replaced (a
// backup put back), a run of one kind holds it; runs of other kinds ending and starting around
// it never see each other's lock in the way.
TEST_F(UploadJobsTest, OneLockPerDatabaseAndKind) {
  UploadLock running;
  ASSERT_TRUE(UploadLock::Acquire(Device(), RecordKind::Car, &running).ok());
  test::TempDir links;
  const std::string linked = links.path() + "/device/";
  std::filesystem::create_directory_symlink(device.path(), links.path() + "/device");
  UploadLock second;
  EXPECT_EQ(UploadLock::Acquire(MakeDeviceLayout(linked), RecordKind::Car, &second).code(),
            StatusCode::kLockHeldElsewhere);
  const std::string copy = layout.dezDb + ".copy";
  std::filesystem::copy_file(layout.dezDb, copy);
  std::filesystem::rename(copy, layout.dezDb);
  EXPECT_EQ(UploadLock::Acquire(Device(), RecordKind::Car, &second).code(),
            StatusCode::kLockHeldElsewhere);

  const auto comeAndGo = [this](RecordKind kind, std::atomic<int>* refused) {
    for (int i = 0; i < 300; ++i) {
      UploadLock lock;
      if (const Status taken = UploadLock::Acquire(Device(), kind, &lock); !taken.ok()) {
        ADD_FAILURE() << taken.ToString();
        ++*refused;
      }
    }
  };
  running = UploadLock();  // the file goes with the last run in it
  std::atomic<int> refused{0};
  std::thread persons(comeAndGo, RecordKind::Person, &refused);
  comeAndGo(RecordKind::Article, &refused);
  persons.join();
  EXPECT_EQ(refused, 0);
}

// A run killed with record C on its way leaves its "sending" line alone: the next run sends C
// again and says the server may hold it twice. A database then put back from a copy made
// before the marks is settled from the journal without a send.
TEST_F(UploadJobsTest, WhatAnInterruptionMaySendTwiceIsSaidAndARestoredDatabaseIsNotSentAgain) {
  test::SimServers sim;
  sim.UseInSettings();
  const std::string journal = GetJournalPlaces().file;
  const AcceptedRecord cutOff{RecordKind::Car, GetUploadServer(), "IMEI-1", 2, "C", "whatever"};
  test::WriteFile(journal, SendingLine("2026-12-17 18:00:00", cutOff));
  const PlainUploadList list = QueryAndUpload();
  EXPECT_EQ(list.reports().back(), "U0,3");
  ASSERT_EQ(list.maybeSentTwice().size(), 1u);
  EXPECT_EQ(list.maybeSentTwice()[0].id, "C");
  EXPECT_TRUE(list.settledFromJournal().empty());
  const std::string lines = test::ReadFile(journal);
  EXPECT_NE(lines.find("\"id\":\"C\",\"rowid\":\"2\",\"answer\":\"0\",\"device\":\"marked\""),
            std::string::npos);
  JournalEntries read;
  ASSERT_TRUE(ReadJournalEntries(journal, {}, &read).ok());
  std::vector<std::string> twice;
  for (const JournalEntry& entry : read.entries) {
    if (entry.maybeTwice) twice.push_back(entry.id);
  }
  EXPECT_EQ(twice, std::vector<std::string>{"C"});

  sample::ExecSql(layout.dezDb, "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='0', F_UPLOADTIME=''");
  const PlainUploadList restored = QueryAndUpload();
  EXPECT_EQ(restored.reports().back(), "U0,3");
  EXPECT_EQ(sim.uploads().size(), 3u);
  ASSERT_EQ(restored.settledFromJournal().size(), 3u);
  for (const UploadOutcome& outcome : restored.settledFromJournal()) {
    EXPECT_TRUE(outcome.settledBefore) << outcome.id;
    EXPECT_EQ(outcome.acceptedAt.substr(0, 2), "20") << outcome.id;
  }
  EXPECT_TRUE(Waiting().empty());
}

// A record no handheld can be traced to is not sent: without user.db3, or with an empty
// identity in it, the run ends before its first send and every record stays waiting.
TEST_F(UploadJobsTest, NoRecordGoesUpWithoutTheDevicesIdentity) {
  test::SimServers sim;
  sim.UseInSettings();
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"no user.db3", [&] { std::filesystem::remove(layout.userDb); }},
      {"an empty identity", [&] { sample::ExecSql(layout.userDb, "UPDATE T_Device SET F_IMEI=''"); }},
      {"a blank identity",
       [&] { sample::ExecSql(layout.userDb, "UPDATE T_Device SET F_IMEI=' \t'"); }},
      {"an identity of control characters",
       [&] { sample::ExecSql(layout.userDb, "UPDATE T_Device SET F_IMEI=char(13)||char(10)"); }},
  };
  for (const auto& c : cases) {
    c.spoil();
    const PlainUploadList list = QueryAndUpload();
    EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U0,-9"})) << c.what;
    ASSERT_TRUE(list.stoppedAt()) << c.what;
    EXPECT_TRUE(list.stoppedAt()->aboutTheRun) << c.what;
    EXPECT_EQ(test::ChineseText(list.stoppedAt()->reason), "无法读取设备身份（user.db3）：记录未上传")
        << c.what;
    EXPECT_TRUE(sim.uploads().empty()) << c.what;
    EXPECT_EQ(Waiting().size(), 3u) << c.what;
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  }
}

// The lock file of the database at `path`, where the upload locks keep it.
std::string LockFileOf(const std::string& path) {
  const std::string uid = std::to_string(::getuid());
  struct stat runtime {};
  const std::string runtimeFolder = "/run/user/" + uid;
  const bool hasRuntime = ::lstat(runtimeFolder.c_str(), &runtime) == 0 &&
                          S_ISDIR(runtime.st_mode) && runtime.st_uid == ::getuid();
  struct stat folder {};
  const std::filesystem::path database(path);
  if (::stat(database.parent_path().c_str(), &folder) != 0) return {};
  const std::string identity = std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) +
                               "/" + database.filename().string();
  return (hasRuntime ? runtimeFolder + "/tavrel/" : "/tmp/tavrel-" + uid + "/") + "upload-" +
         DocumentDigest(identity) + ".lock";
}

// Cars and persons share dez.db3, and each run holds its write lock while a record is on its
// way: against a slow server, two runs started together take turns record by record, neither
// blames the device for the other's lock, and the one that waits says for whom.
TEST_F(UploadJobsTest, TwoKindsOfOneDatabaseTakeTurns) {
  test::SimServers sim({}, "  025-84420000\r\n", {}, 2000);
  sim.UseInSettings();
  test::TempDir both;
  sample::SampleOptions options;
  options.cars = options.persons = 2;
  options.articles = options.checkPersons = options.checkCars = 0;
  options.photoBytes = 0;
  sample::MakeSampleDevice(both.path(), options);
  const DeviceLayout layout2 = MakeDeviceLayout(both.path());
  struct Run {
    RecordKind kind;
    PlainUploadList list;
  } runs[] = {{RecordKind::Car, {}}, {RecordKind::Person, {}}};
  for (Run& run : runs) PendingQueryJob(&run.list, layout2, run.kind);
  {
    std::vector<std::jthread> threads;
    for (Run& run : runs) {
      threads.emplace_back([&run, &layout2] {
        UploadJob(&run.list, layout2, run.kind, run.list.Records());
      });
    }
  }
  bool waited = false;
  for (const Run& run : runs) {
    EXPECT_EQ(run.list.reports().back(), "U0,2")
        << FactsOf(run.kind).name << ": "
        << (run.list.stoppedAt() ? run.list.stoppedAt()->reason.ToString() : "");
    for (const std::optional<RecordKind>& other : run.list.waitedFor()) {
      waited = true;
      EXPECT_EQ(other, run.kind == RecordKind::Car ? RecordKind::Person : RecordKind::Car);
    }
  }
  EXPECT_TRUE(waited);
  EXPECT_EQ(sim.uploads().size(), 4u);
  // No run holds the lock any more: its file is gone, as it goes again after the next run.
  const std::string lockFile = LockFileOf(layout2.dezDb);
  EXPECT_FALSE(test::PathExists(lockFile));
  {
    UploadLock next;
    ASSERT_TRUE(UploadLock::Acquire(layout2, RecordKind::Car, &next).ok());
    EXPECT_TRUE(test::PathExists(lockFile));
  }
  EXPECT_FALSE(test::PathExists(lockFile));
}

// A stop while a record is on its way lets that record have its answer and its mark; the
// records after it stay waiting.
TEST_F(UploadJobsTest, AStopLetsTheRecordInFlightFinish) {
  const std::string accepted = "0";
  const std::string answer = sim::SoapResultEnvelope("uploadCar", &accepted);
  // The answer is held back until the stop has been asked for.
  test::ScriptedPeer peer({test::PeerScript{
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(answer.size()) + "\r\n\r\n",
       answer},
      std::chrono::minutes(1)}});
  SetUploadIp("127.0.0.1");
  SetUploadPort(std::to_string(peer.port()));
  PlainUploadList list;
  PendingQueryJob(&list, Device(), RecordKind::Car);
  std::stop_source stop;
  std::thread job([&] { UploadJob(&list, Device(), RecordKind::Car, list.Records(), stop.get_token()); });
  EXPECT_TRUE(peer.WaitForRequests(1));
  stop.request_stop();  // the first record's request has arrived; its answer has not
  peer.EndPauses();
  job.join();
  EXPECT_EQ(list.reports(), (Reports{"Q1", "Q0", "U1,0", "U3,1", "U0,-9"}));
  ASSERT_TRUE(list.stoppedAt());
  EXPECT_EQ(test::ChineseText(list.stoppedAt()->reason), "已停止；记录 C 已上传并标记");
  EXPECT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(Waiting(), (Ids{"B", "A"}));
}

TEST(DisplayRowTest, DateColumnsPerKind) {
  auto row = [](std::size_t n, std::size_t at, const std::string& value) {
    ListRow columns(n, "x");
    columns[at] = value;
    return columns;
  };
  EXPECT_EQ(DisplayRow(RecordKind::Car, row(11, 10, "20130405090703"))[10], "2013-04-05 09:07:03");
  EXPECT_EQ(DisplayRow(RecordKind::Person, row(13, 5, "19800102"))[5], "1980-01-02");
  EXPECT_EQ(DisplayRow(RecordKind::Person, row(13, 12, "201304050907"))[12], "2013-04-05 09:07");
  EXPECT_EQ(DisplayRow(RecordKind::Article, row(9, 7, "20130405"))[7], "2013-04-05");
  EXPECT_EQ(DisplayRow(RecordKind::CheckPerson, row(9, 4, "1980年01月02日"))[4], "1980-01-02");
  EXPECT_EQ(DisplayRow(RecordKind::CheckPerson, row(9, 8, "20130405090703"))[8],
            "2013-04-05 09:07:03");
  EXPECT_EQ(DisplayRow(RecordKind::CheckCar, row(10, 9, "20130405"))[9], "2013-04-05");
  EXPECT_EQ(DisplayRow(RecordKind::Car, row(11, 1, "20130405"))[1], "20130405");  // not a date column
}

}  // namespace
}  // namespace tavrel
