/*
 * Runs RunSync end to end against a sample device folder and simulated servers, then checks the
 * returned result, the reports and what is left on the device. Records go up one kind after
 * another while the blacklists come down on threads of their own. RecordingSyncPort collects the
 * reports and calls a test's hooks, which use Gate to fix the order of events across those
 * threads. Each test points the settings at its servers and sets its hooks before it calls
 * RunSync. What still waits is read afresh from the device, so the marks are checked independently
 * of the result.
 */
#include "sync/sync_run.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "config/date_text.h"
#include "config/settings.h"
#include "sample_device.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "sync/device_summary.h"
#include "upload/plain_upload_list.h"
#include "upload/upload_jobs.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using Reports = std::vector<std::string>;

constexpr int kListCount = static_cast<int>(kBlacklists.size());

// The reports as the window would get them: the run's own in one sequence, each list's in its
// own (they come from several threads at once).
class RecordingSyncPort : public SyncPort {
 public:
  void KindStarted(RecordKind kind, int waiting) override {
    Add(std::string("start ") + FactsOf(kind).name + " " + std::to_string(waiting));
  }
  void RecordAccepted(RecordKind kind, int accepted, int waiting) override {
    Add(std::string(FactsOf(kind).name) + " " + std::to_string(accepted) + "/" +
        std::to_string(waiting));
    // Called after Add has released the mutex: a hook may wait in a Gate, and the lists' threads
    // need the mutex meanwhile to record their own reports.
    if (onAccepted) onAccepted(kind, accepted);
  }
  void KindFinished(RecordKind kind, int uploaded, const Status& why) override {
    Add(std::string("end ") + FactsOf(kind).name + " " + std::to_string(uploaded) + " " +
        StatusCodeName(why.code()));
    if (onKindFinished) onKindFinished(kind);
  }
  void ListProgress(int index, BlacklistProgress code) override {
    {
      // The inner block ends the lock before the hook runs. A hook that waited with the mutex held
      // would stall the other lists and the run, perhaps the very thread that is to open the gate.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lists[index].push_back(std::to_string(static_cast<int>(code)));
    }
    if (onListProgress) onListProgress(index, code);
  }
  // Byte counts go into no report; only the hook learns of the call.
  void ListBytes(int index, std::int64_t, std::int64_t) override {
    if (onBytes) onBytes(index);
  }
  void ListFailed(int index, const Status& why) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The prefix tells a reason from a progress code in the same sequence, so a failed list reads
    // "1", "why http-status", "-1".
    m_lists[index].push_back(std::string("why ") + StatusCodeName(why.code()));
  }

  Reports run() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_run;
  }
  Reports list(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A list that has reported nothing gets an empty entry here, so the caller sees an empty
    // sequence.
    return m_lists[index];
  }

  // Called on the run's thread (the first two) or a list's thread (the others).
  std::function<void(RecordKind, int)> onAccepted;
  // All hooks are read without the mutex, so they must be set before RunSync starts.
  std::function<void(RecordKind)> onKindFinished;
  std::function<void(int, BlacklistProgress)> onListProgress;
  std::function<void(int)> onBytes;

 private:
  void Add(std::string report) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_run.push_back(std::move(report));
  }

  std::mutex m_mutex;
  Reports m_run;
  std::map<int, Reports> m_lists;
};

// Holds the threads that pass it until it is opened, so that a test can order what a run does on
// several threads. A port must not block; a test's port does, on purpose and bounded: a run
// that never opens the gate fails the test instead of hanging it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Nothing sets this back: a thread that arrives after the opening passes at once.
      m_open = true;
    }
    m_opened.notify_all();
  }
  // True once open; false when it stayed shut for a minute.
  bool Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before the first wait and after each wake-up, so neither an early
    // Open nor a spurious wake-up misleads it. On a timeout the result is the flag's value at that
    // moment.
    return m_opened.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = false;
};

// Gives each test a device with 11 waiting records (3 + 3 + 2 + 2 + 1) and an old copy of every
// blacklist. Waiting and ListedId read the device at the time of the call, so the same call gives
// different answers before and after a run.
class SyncRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::SampleOptions options;
    options.cars = 3;
    options.persons = 3;
    options.articles = 2;
    options.checkPersons = 2;
    options.checkCars = 1;
    options.photoBytes = 64;
    sample::MakeSampleDevice(device.path(), options);
    // The text marks the old copy: a list that still reads "yesterday" after a run was not
    // replaced.
    for (const auto& list : kBlacklists) test::WriteFile(ListFile(list.name), "yesterday");
  }
  DeviceLayout Device() const { return MakeDeviceLayout(device.path()); }
  std::string ListFile(const std::string& name) const {
    return layout.blacklistDir + name + ".db3";
  }
  // The counts come in the order of the kinds: car, person, article, check-person, check-car. A
  // count that could not be read fails the test instead of passing as a number.
  std::vector<int> Waiting() const {
    std::vector<int> counts;
    for (const WaitingCount& waiting : SummarizeDevice(Device(), GetTodayText()).waiting) {
      EXPECT_TRUE(waiting.why.ok()) << waiting.why.ToString();
      counts.push_back(waiting.count);
    }
    return counts;
  }
  // Place 0 is the record that goes up first. Ask before the run, because uploaded records leave
  // the listing; at() throws if the place is past its end.
  std::string ListedId(RecordKind kind, std::size_t place) const {
    PlainUploadList listing;
    PendingQueryJob(&listing, Device(), kind);
    return listing.Records().at(place).id;
  }
  const KindSyncResult& Kind(const SyncResult& result, RecordKind kind) {
    // The value of the kind is its index in the results.
    return result.kinds[static_cast<std::size_t>(kind)];
  }
  const ListSyncResult& List(const SyncResult& result, const std::string& name) {
    return result.lists[static_cast<std::size_t>(FindBlacklist(name))];
  }

  test::ScopedSettings settings;
  test::TempDir device;
  // Must stay below the device member: members are initialized in order of declaration, and this
  // one reads the device's path.
  sample::DeviceLayout layout{device.path()};
};

TEST_F(SyncRunTest, EveryKindAndEveryListGoesUpInOneRun) {
  test::SimServers sim;
  sim.UseInSettings();
  RecordingSyncPort port;
  const SyncResult result = RunSync(port, device.path());

  EXPECT_TRUE(result.ok());
  // The whole sequence is fixed: a kind ends before the next one starts, and the lists' reports,
  // whose timing varies, are kept out of it.
  EXPECT_EQ(port.run(), (Reports{"start car 3", "car 1/3", "car 2/3", "car 3/3", "end car 3 ok",
                                 "start person 3", "person 1/3", "person 2/3", "person 3/3",
                                 "end person 3 ok", "start article 2", "article 1/2",
                                 "article 2/2", "end article 2 ok", "start check-person 2",
                                 "check-person 1/2", "check-person 2/2", "end check-person 2 ok",
                                 "start check-car 1", "check-car 1/1", "end check-car 1 ok"}));
  const int counts[kRecordKindCount] = {3, 3, 2, 2, 1};
  for (int k = 0; k < kRecordKindCount; ++k) {
    const KindSyncResult& kind = result.kinds[static_cast<std::size_t>(k)];
    EXPECT_EQ(kind.waiting, counts[k]);
    EXPECT_EQ(kind.uploaded, counts[k]);
    EXPECT_TRUE(kind.why.ok());
  }
  EXPECT_EQ(sim.uploads().size(), 11u);
  EXPECT_EQ(Waiting(), (std::vector<int>{0, 0, 0, 0, 0}));

  const DeviceSummary after = SummarizeDevice(Device(), GetTodayText());
  for (int i = 0; i < kListCount; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    // The lists may overlap, but the stages within one list keep their order.
    EXPECT_EQ(port.list(i), (Reports{"1", "2", "3", "0"})) << name;
    EXPECT_EQ(result.lists[static_cast<std::size_t>(i)].end, BlacklistProgress::kSucceeded) << name;
    EXPECT_TRUE(after.lists[static_cast<std::size_t>(i)].today) << name;
    // The file on the device has the same bytes as the published one, though the extension
    // differs. Comparing inside EXPECT_TRUE keeps a mismatch from printing both files.
    EXPECT_TRUE(test::ReadFile(ListFile(name)) ==
                test::ReadFile(sim.dataDir() + "blacklists/" + name + ".txt"))
        << name;
  }
}

// The lists touch no record database, so they do not wait for the records: here the first
// record's report waits until every list is on the device.
TEST_F(SyncRunTest, TheListsComeDownWhileTheRecordsGoUp) {
  test::SimServers sim;
  sim.UseInSettings();
  RecordingSyncPort port;
  std::atomic<int> whole{0};
  Gate listsOnDevice;
  port.onListProgress = [&](int, BlacklistProgress code) {
    // The count rises only on a success code, as && skips the increment otherwise. It is atomic
    // because several lists can finish at once; the one that brings it to kListCount opens the
    // gate.
    if (code == BlacklistProgress::kSucceeded && ++whole == kListCount) listsOnDevice.Open();
  };
  bool listsCameFirst = false;
  port.onAccepted = [&](RecordKind kind, int accepted) {
    // Only the first car's report waits. If the lists waited for the records, Pass would give up
    // after a minute and return false.
    if (kind == RecordKind::Car && accepted == 1) listsCameFirst = listsOnDevice.Pass();
  };
  const SyncResult result = RunSync(port, device.path());

  EXPECT_TRUE(listsCameFirst);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(sim.uploads().size(), 11u);
  EXPECT_EQ(Waiting(), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(SyncRunTest, ARefusedRecordOrAFailedListStopsOnlyItself) {
  // The second person is refused; the Drug list is not published.
  sim::DownloadServiceOptions download;
  download.missing = {"Drug"};
  // Answers are used in the order of the uploads: three cars and the first person take the four
  // "0"s, the second person gets "-5". The uploads after that are accepted.
  test::SimServers sim({"0", "0", "0", "0", "-5"}, "", download);
  sim.UseInSettings();
  const std::string refused = ListedId(RecordKind::Person, 1);
  RecordingSyncPort port;
  const SyncResult result = RunSync(port, device.path());

  EXPECT_FALSE(result.ok());
  // Only the persons fall short: one of three is up when the refusal ends their kind, and the
  // later kinds still go up in full.
  const int uploaded[kRecordKindCount] = {3, 1, 2, 2, 1};
  for (int k = 0; k < kRecordKindCount; ++k) {
    const auto kind = static_cast<RecordKind>(k);
    const KindSyncResult& got = Kind(result, kind);
    EXPECT_EQ(got.uploaded, uploaded[k]) << FactsOf(kind).name;
    if (kind != RecordKind::Person) {
      EXPECT_TRUE(got.why.ok()) << FactsOf(kind).name << ": " << got.why.ToString();
      EXPECT_EQ(got.stoppedAt, "") << FactsOf(kind).name;
    }
  }
  const KindSyncResult& person = Kind(result, RecordKind::Person);
  EXPECT_EQ(person.waiting, 3);
  EXPECT_EQ(person.stoppedAt, refused);
  EXPECT_EQ(person.why.code(), StatusCode::kServerRefused);
  EXPECT_EQ(person.why.answer(), "-5");
  const Reports run = port.run();
  // The cars fill places 0 to 4 (a start, three records, an end), so places 5 to 8 hold the
  // persons and the start of the next kind.
  EXPECT_EQ(Reports(run.begin() + 5, run.begin() + 9),
            (Reports{"start person 3", "person 1/3", "end person 1 server-refused",
                     "start article 2"}));
  // Two persons stay waiting: the refused one and the one behind it, which was not sent.
  EXPECT_EQ(Waiting(), (std::vector<int>{0, 2, 0, 0, 0}));

  for (int i = 0; i < kListCount; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    const ListSyncResult& list = result.lists[static_cast<std::size_t>(i)];
    if (name != "Drug") {
      EXPECT_EQ(list.end, BlacklistProgress::kSucceeded) << name;
      EXPECT_TRUE(list.why.ok()) << name;
      continue;
    }
    EXPECT_EQ(list.end, BlacklistProgress::kDownloadFailed);
    EXPECT_EQ(list.why.code(), StatusCode::kHttpStatus) << list.why.ToString();
    EXPECT_EQ(list.why.http(), 404);
    // The reason is reported before the final code.
    EXPECT_EQ(port.list(i), (Reports{"1", "why http-status", "-1"}));
    EXPECT_EQ(test::ReadFile(ListFile(name)), "yesterday");
  }
}

TEST_F(SyncRunTest, AStopDuringTheUploadsStartsNothingMore) {
  test::SimServers sim;
  sim.UseInSettings();
  const std::string firstCar = ListedId(RecordKind::Car, 0);
  std::stop_source stop;
  RecordingSyncPort port;
  // The lists are on their way when the stop comes: each waits at its start until then.
  Gate stopped;
  port.onListProgress = [&](int, BlacklistProgress code) {
    if (code == BlacklistProgress::kDownloading) stopped.Pass();
  };
  port.onAccepted = [&](RecordKind, int) {
    // The stop is requested before the gate opens, so every list let through finds it already set.
    // In the other order a list could start downloading first.
    stop.request_stop();
    stopped.Open();
  };
  const SyncResult result = RunSync(port, device.path(), stop.get_token());

  EXPECT_FALSE(result.ok());
  // The stop comes after the first car is accepted; that car still counts as uploaded and marked,
  // and the status says so.
  EXPECT_EQ(port.run(), (Reports{"start car 3", "car 1/3", "end car 1 stopped-after-marked"}));
  EXPECT_EQ(Kind(result, RecordKind::Car).uploaded, 1);
  EXPECT_EQ(Kind(result, RecordKind::Car).why.record(), firstCar);
  for (RecordKind kind : {RecordKind::Person, RecordKind::Article, RecordKind::CheckPerson,
                          RecordKind::CheckCar}) {
    // No value, rather than 0: these kinds were never counted, which differs from having nothing
    // waiting.
    EXPECT_EQ(Kind(result, kind).waiting, std::nullopt) << FactsOf(kind).name;
    EXPECT_EQ(Kind(result, kind).why.code(), StatusCode::kStoppedNothingSent) << FactsOf(kind).name;
  }
  for (int i = 0; i < kListCount; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    const ListSyncResult& list = result.lists[static_cast<std::size_t>(i)];
    // A stopped list ends with the same code as a failed download; only the status tells the two
    // apart.
    EXPECT_EQ(list.end, BlacklistProgress::kDownloadFailed) << name;
    EXPECT_EQ(list.why.code(), StatusCode::kStopped) << name << ": " << list.why.ToString();
    EXPECT_EQ(test::ReadFile(ListFile(name)), "yesterday") << name;
  }
  EXPECT_EQ(sim.uploads().size(), 1u);
  // One car fewer than at the start (3 - 1 = 2), all else untouched.
  EXPECT_EQ(Waiting(), (std::vector<int>{2, 3, 2, 2, 1}));
}

TEST_F(SyncRunTest, AStopDuringTheDownloadsKeepsTheOldCopies) {
  // Seconds per list: the stop comes long before any could be whole.
  sim::DownloadServiceOptions download;
  for (const auto& list : kBlacklists) download.slow[list.name] = 8 * 1024;
  test::SimServers sim({}, "", download);
  sim.UseInSettings();
  std::stop_source stop;
  RecordingSyncPort port;
  // The stop comes while the lists' bytes flow, once the records are up.
  Gate uploaded;
  port.onKindFinished = [&](RecordKind kind) {
    // The check-cars are the last kind, so the end of that kind means every record has been dealt
    // with.
    if (kind == RecordKind::CheckCar) uploaded.Open();
  };
  port.onBytes = [&](int) {
    // Each list holds its first bytes until the records are up; an earlier stop would cut the
    // uploads short. Several threads may then request the stop, but only the first request has an
    // effect.
    uploaded.Pass();
    stop.request_stop();
  };
  const SyncResult result = RunSync(port, device.path(), stop.get_token());

  EXPECT_FALSE(result.ok());
  for (const KindSyncResult& kind : result.kinds) EXPECT_TRUE(kind.why.ok()) << kind.why.ToString();
  EXPECT_EQ(Waiting(), (std::vector<int>{0, 0, 0, 0, 0}));
  for (int i = 0; i < kListCount; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    const ListSyncResult& list = result.lists[static_cast<std::size_t>(i)];
    // On its way (stopped) or never begun.
    EXPECT_NE(list.end, BlacklistProgress::kSucceeded) << name;
    EXPECT_EQ(list.why.code(), StatusCode::kStopped) << name << ": " << list.why.ToString();
    EXPECT_EQ(test::ReadFile(ListFile(name)), "yesterday") << name;
  }
}

TEST_F(SyncRunTest, ADeviceThatGoesAwayFailsTheRestWithReasons) {
  test::SimServers sim;
  sim.UseInSettings();
  test::TempDir elsewhere;
  RecordingSyncPort port;
  // The lists start once the device has gone.
  Gate gone;
  port.onListProgress = [&](int, BlacklistProgress code) {
    if (code == BlacklistProgress::kDownloading) gone.Pass();
  };
  port.onKindFinished = [&](RecordKind kind) {
    if (kind != RecordKind::Car) return;
    // The hook runs on the run's thread between two kinds, so the cars are complete and the
    // persons are the first to find the folder gone.
    fs::rename(fs::path(device.path()).parent_path(), elsewhere.File("unplugged"));
    // Opened only after the rename, so no list can start while the folder is still in place.
    gone.Open();
  };
  const SyncResult result = RunSync(port, device.path());

  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(Kind(result, RecordKind::Car).why.ok());
  EXPECT_EQ(Kind(result, RecordKind::Car).uploaded, 3);
  for (RecordKind kind : {RecordKind::Person, RecordKind::Article, RecordKind::CheckPerson,
                          RecordKind::CheckCar}) {
    const Status& why = Kind(result, kind).why;
    // The status is a chain: the outer one names the kind's database that could not be opened, its
    // cause says the file is missing.
    EXPECT_EQ(why.code(), StatusCode::kDatabaseUnopenable) << FactsOf(kind).name;
    EXPECT_EQ(why.path(), KindDatabase(Device(), kind)) << FactsOf(kind).name;
    // Has to be an ASSERT, since the next check dereferences the cause.
    ASSERT_NE(why.cause(), nullptr) << FactsOf(kind).name;
    EXPECT_EQ(why.cause()->code(), StatusCode::kFileMissing) << FactsOf(kind).name;
  }
  for (int i = 0; i < kListCount; ++i) {
    const ListSyncResult& list = result.lists[static_cast<std::size_t>(i)];
    // Unlike a stop or a missing list, a lost device folder counts as a failed update, not as a
    // failed download.
    EXPECT_EQ(list.end, BlacklistProgress::kUpdateFailed) << i;
    EXPECT_EQ(list.why.code(), StatusCode::kDeviceFolderGone) << i << ": " << list.why.ToString();
  }
  EXPECT_EQ(sim.uploads().size(), 3u);
  // Neither the failed kinds nor the lists may create the folder again at the old path.
  EXPECT_FALSE(test::PathExists(device.path()));
}

}  // namespace
}  // namespace tavrel
