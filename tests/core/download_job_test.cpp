#include "download/download_job.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "config/device_paths.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "sample_device.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "util/unique_fd.h"

namespace tavrel {
namespace {

using test::PathExists;
using test::ReadFile;
using test::WriteFile;
using Reports = std::vector<std::string>;

class RecordingDownloadDialog : public BlacklistJobPort {
 public:
  void OnBlacklistProgress(BlacklistProgress code, int index) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_reports.push_back(std::to_string(static_cast<int>(code)) + "@" + std::to_string(index));
    }
    if (onState) onState(code);
  }
  void OnTransferProgress(int, std::int64_t received, std::int64_t) override {
    if (onTransfer) onTransfer(received);
  }
  Reports reports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  std::function<void(BlacklistProgress)> onState;
  std::function<void(std::int64_t)> onTransfer;

 private:
  std::mutex m_mutex;
  Reports m_reports;
};

Reports Sequence(std::initializer_list<int> codes, int index) {
  Reports reports;
  for (int code : codes) reports.push_back(std::to_string(code) + "@" + std::to_string(index));
  return reports;
}

class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  }
  std::string DeviceFile(const std::string& name) { return layout.blacklistDir + name + ".db3"; }
  std::string LocalFolder() { return MakeBlacklistPaths(0, device.path(), "20130521").localFolder; }
  // The files of list `name` in `folder` other than the list itself.
  static std::vector<std::string> Leftovers(const std::string& folder, const std::string& name) {
    std::vector<std::string> files;
    if (!PathExists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(name + ".", 0) == 0 && file != name + ".db3") files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  void ExpectNoLeftovers(const std::string& name) {
    EXPECT_EQ(Leftovers(LocalFolder(), name), std::vector<std::string>{}) << name;
    EXPECT_EQ(Leftovers(layout.blacklistDir, name), std::vector<std::string>{}) << name;
  }

  test::ScopedSettings settings;
  test::TempDir device;
  sample::DeviceLayout layout{device.path()};
};

TEST_F(DownloadJobTest, PathsFollowTheSettings) {
  const int drug = FindBlacklist("Drug");
  ASSERT_EQ(drug, 5);
  BlacklistPaths paths = MakeBlacklistPaths(drug, "/media/dev/", "20130521");
  EXPECT_EQ(paths.url, "http://127.0.0.1:8007/20130521/黑名单/Drug.txt");
  EXPECT_EQ(paths.deviceFolder, "/media/dev/Program Files/PORVAN-CAB/database/blacklist/");
  EXPECT_EQ(paths.deviceFile, paths.deviceFolder + "Drug.db3");
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "server_path", "lists/"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/", "20130521").url,
            "http://127.0.0.1:8007/lists/20130521/黑名单/Drug.txt");
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "server_path", "lists"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/", "20130521").url,
            "http://127.0.0.1:8007/lists20130521/黑名单/Drug.txt");
  // A folder written without its closing separator is still the folder.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", "Lists\\Here"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/d/", "20130521").deviceFile, "/d/Lists/Here/Drug.db3");
}

TEST_F(DownloadJobTest, MissingPathSettingsPutNothingAtTheDeviceRoot) {
  test::SimServers sim;
  sim.UseInSettings();
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", ""));
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 5, device.path()), BlacklistProgress::kUpdateFailed);
  EXPECT_FALSE(PathExists(device.File("Drug.db3")));
  EXPECT_FALSE(HoldsDeviceFile(device.path(), ""));  // an empty probe makes no folder a device
}

TEST_F(DownloadJobTest, SuccessReplacesTheDeviceCopy) {
  test::SimServers sim;
  sim.UseInSettings();
  WriteFile(DeviceFile("Escapee"), "yesterday");
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kSucceeded);
  EXPECT_EQ(dialog.reports(), Sequence({1, 2, 3, 0}, 0));
  EXPECT_EQ(ReadFile(DeviceFile("Escapee")), ReadFile(sim.dataDir() + "blacklists/Escapee.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
  ExpectNoLeftovers("Escapee");
}

TEST_F(DownloadJobTest, LeftoversOfDeadRunsGoButNotThoseOfLiveOnes) {
  test::SimServers sim;
  sim.UseInSettings();
  test::MakeDirs(LocalFolder());
  const std::string local = LocalFolder(), dev = layout.blacklistDir;
  for (const std::string& path : {local + "Escapee.db3.k1LL3d.part", local + "Escapee.db3",
                                  dev + "Escapee.db3.Zz9aB0.part", dev + "Escapee.db3.part"}) {
    WriteFile(path, "left by a killed run");
  }
  // Held by a run still going, and not ours at all.
  const std::vector<std::string> kept = {"Escapee.db3.L1V3ab.part", "Escapee.db3.a.part",
                                         "Escapee.db3.notes"};
  for (const std::string& file : kept) WriteFile(dev + file, "keep");
  const UniqueFd live(::open((dev + "Escapee.db3.L1V3ab.part").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);

  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kSucceeded);
  EXPECT_TRUE(std::filesystem::is_empty(local));
  EXPECT_EQ(Leftovers(dev, "Escapee"), kept);
}

TEST_F(DownloadJobTest, FailedFetchKeepsTheOldCopyAndLeavesNothing) {
  sim::DownloadServiceOptions options;
  options.missing = {"Drug"};
  options.cutAfter = {{"Petition", 1000}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/Important.txt", "");  // published, but empty
  for (const char* name : {"Drug", "Petition", "Important"}) {
    WriteFile(DeviceFile(name), "yesterday");
    RecordingDownloadDialog dialog;
    const int index = FindBlacklist(name);
    EXPECT_EQ(BlacklistDownloadJob(dialog, index, device.path()),
              BlacklistProgress::kDownloadFailed);
    EXPECT_EQ(dialog.reports(), Sequence({1, -1}, index)) << name;
    EXPECT_EQ(ReadFile(DeviceFile(name)), "yesterday") << name;
    EXPECT_TRUE(std::filesystem::is_empty(LocalFolder())) << name;
    ExpectNoLeftovers(name);
  }
}

TEST_F(DownloadJobTest, FailedCopyKeepsTheOldCopyAndCleansUp) {
  test::SimServers sim;
  sim.UseInSettings();
  // The old copy is a folder a rename cannot replace.
  test::MakeDirs(DeviceFile("Suspect") + "/held");
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 1, device.path()), BlacklistProgress::kUpdateFailed);
  EXPECT_EQ(dialog.reports(), Sequence({1, 2, 3, -2}, 1));
  EXPECT_TRUE(PathExists(DeviceFile("Suspect") + "/held"));
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
  ExpectNoLeftovers("Suspect");

  // A device whose blacklist folder is gone.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", "No\\Such\\Folder\\"));
  RecordingDownloadDialog unplugged;
  BlacklistDownloadJob(unplugged, 2, device.path());
  EXPECT_EQ(unplugged.reports(), Sequence({1, 2, 3, -2}, 2));
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
}

TEST_F(DownloadJobTest, ABlacklistFolderLinkedOffTheDeviceIsNotWritten) {
  test::SimServers sim;
  sim.UseInSettings();
  test::TempDir outside;
  test::WriteFile(outside.File("Escapee.db3"), "someone else's file");
  test::WriteFile(outside.File("Escapee.db3.AAAAAA.part"), "not ours to sweep");
  std::filesystem::remove_all(layout.blacklistDir);
  std::filesystem::create_directory_symlink(outside.path(), layout.blacklistDir.substr(0, layout.blacklistDir.size() - 1));
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kUpdateFailed);
  EXPECT_EQ(ReadFile(outside.File("Escapee.db3")), "someone else's file");
  EXPECT_TRUE(PathExists(outside.File("Escapee.db3.AAAAAA.part")));
}

TEST_F(DownloadJobTest, StopEndsTheJobAndKeepsTheOldCopy) {
  sim::DownloadServiceOptions options;
  options.slow = {{"Escapee", 256 * 1024}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  const struct {
    const char* when;
    bool atTransfer;  // else when the copy onto the device begins
    BlacklistProgress end;
    std::initializer_list<int> reports;
  } cases[] = {
      {"during the fetch", true, BlacklistProgress::kDownloadFailed, {1, -1}},
      {"during the copy", false, BlacklistProgress::kUpdateFailed, {1, 2, 3, -2}},
  };
  for (const auto& c : cases) {
    WriteFile(DeviceFile("Escapee"), "yesterday");
    std::stop_source stop;
    RecordingDownloadDialog dialog;
    if (c.atTransfer) {
      dialog.onTransfer = [&stop](std::int64_t) { stop.request_stop(); };
    } else {
      dialog.onState = [&stop](BlacklistProgress code) {
        if (code == BlacklistProgress::kUpdating) stop.request_stop();
      };
    }
    EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path(), stop.get_token()), c.end) << c.when;
    EXPECT_EQ(dialog.reports(), Sequence(c.reports, 0)) << c.when;
    EXPECT_EQ(ReadFile(DeviceFile("Escapee")), "yesterday") << c.when;
    ExpectNoLeftovers("Escapee");
  }
}

TEST_F(DownloadJobTest, OverlappingRunsOfOneListEachPlaceAWholeBody) {
  sim::DownloadServiceOptions options;
  options.slow = {{"Escapee", 2 * 1024 * 1024}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  std::string body(1024 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 253);
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/Escapee.txt", body);
  WriteFile(DeviceFile("Escapee"), "yesterday");

  // The second run starts while the first is receiving, so the first ends in the middle of the
  // second's transfer.
  RecordingDownloadDialog first, second;
  std::promise<void> firstReceiving;
  std::once_flag once;
  const auto release = [&] { std::call_once(once, [&] { firstReceiving.set_value(); }); };
  first.onTransfer = [&](std::int64_t) { release(); };
  first.onState = [&](BlacklistProgress code) {
    if (IsFinal(code)) release();
  };
  std::thread firstRun([&] { BlacklistDownloadJob(first, 0, device.path()); });
  firstReceiving.get_future().wait();
  std::thread secondRun([&] { BlacklistDownloadJob(second, 0, device.path()); });
  firstRun.join();
  secondRun.join();

  EXPECT_EQ(first.reports(), Sequence({1, 2, 3, 0}, 0));
  EXPECT_EQ(second.reports(), Sequence({1, 2, 3, 0}, 0));
  EXPECT_TRUE(ReadFile(DeviceFile("Escapee")) == body);
  ExpectNoLeftovers("Escapee");
}

TEST_F(DownloadJobTest, EightJobsAtOnce) {
  test::SimServers sim;
  sim.UseInSettings();
  std::vector<std::unique_ptr<RecordingDownloadDialog>> dialogs;
  std::vector<std::thread> jobs;
  for (int i = 0; i < 8; ++i) dialogs.push_back(std::make_unique<RecordingDownloadDialog>());
  for (int i = 0; i < 8; ++i) {
    jobs.emplace_back([this, dialog = dialogs[static_cast<std::size_t>(i)].get(), i] {
      BlacklistDownloadJob(*dialog, i, device.path());
    });
  }
  for (auto& job : jobs) job.join();
  for (int i = 0; i < 8; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(dialogs[static_cast<std::size_t>(i)]->reports(), Sequence({1, 2, 3, 0}, i));
    EXPECT_EQ(ReadFile(DeviceFile(name)), ReadFile(sim.dataDir() + "blacklists/" + name + ".txt"));
  }
}

}  // namespace
}  // namespace tavrel
