#include "download/download_job.h"

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "config/date_text.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "sample_device.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::PathExists;
using test::ReadFile;
using test::WriteFile;

class RecordingDownloadDialog : public BlacklistJobPort {
 public:
  explicit RecordingDownloadDialog(std::string root) : m_root(std::move(root)) {}
  std::string DriveText() override { return m_root; }
  void BlacklistProgress(int code, int index) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    reports.push_back(std::to_string(code) + "@" + std::to_string(index));
  }
  std::vector<std::string> reports;

 private:
  std::string m_root;
  std::mutex m_mutex;
};

class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  }
  std::string DeviceFile(const std::string& name) { return layout.blacklistDir + name + ".db3"; }
  std::string LocalFile(const std::string& name) {
    return settings.dir() + "download/" + name + ".db3";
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
  EXPECT_EQ(paths.deviceFile, "/media/dev/Program Files/PORVAN-CAB/database/blacklist/Drug.db3");
  EXPECT_EQ(paths.localFile, settings.dir() + "download/Drug.db3");
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "server_path", "lists/"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/", "20130521").url,
            "http://127.0.0.1:8007/lists/20130521/黑名单/Drug.txt");
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "server_path", "lists"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/", "20130521").url,
            "http://127.0.0.1:8007/lists20130521/黑名单/Drug.txt");
}

TEST_F(DownloadJobTest, SuccessReplacesTheDeviceCopy) {
  test::SimServers sim;
  sim.UseInSettings();
  WriteFile(DeviceFile("Escapee"), "yesterday");
  test::MakeDirs(settings.dir() + "download");
  WriteFile(LocalFile("Escapee"), "left by a broken run");

  RecordingDownloadDialog dialog(device.path());
  BlacklistDownloadJob(&dialog, 0);
  EXPECT_EQ(dialog.reports, (std::vector<std::string>{"1@0", "2@0", "3@0", "0@0"}));
  EXPECT_EQ(ReadFile(DeviceFile("Escapee")), ReadFile(sim.dataDir() + "blacklists/Escapee.txt"));
  EXPECT_FALSE(PathExists(LocalFile("Escapee")));
  EXPECT_TRUE(PathExists(settings.dir() + "download"));
  EXPECT_FALSE(PathExists(DeviceFile("Escapee") + ".part"));
}

TEST_F(DownloadJobTest, FailedFetchKeepsTheOldCopy) {
  sim::DownloadServiceOptions options;
  options.missing = {"Drug"};
  options.cutAfter = {{"Petition", 1000}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  for (const char* name : {"Drug", "Petition"}) {
    WriteFile(DeviceFile(name), "yesterday");
    test::MakeDirs(settings.dir() + "download");
    WriteFile(LocalFile(name), "stale");
    RecordingDownloadDialog dialog(device.path());
    const int index = FindBlacklist(name);
    BlacklistDownloadJob(&dialog, index);
    const std::string i = std::to_string(index);
    EXPECT_EQ(dialog.reports, (std::vector<std::string>{"1@" + i, "-1@" + i})) << name;
    EXPECT_EQ(ReadFile(DeviceFile(name)), "yesterday") << name;
    EXPECT_NE(ReadFile(LocalFile(name)), "stale") << name;  // deleted before the fetch
  }
}

TEST_F(DownloadJobTest, FailedCopyKeepsTheOldCopyAndCleansUp) {
  test::SimServers sim;
  sim.UseInSettings();
  WriteFile(DeviceFile("Suspect"), "yesterday");
  // Something in the way of the temporary file beside the device copy.
  test::MakeDirs(DeviceFile("Suspect") + ".part/blocker");
  RecordingDownloadDialog dialog(device.path());
  BlacklistDownloadJob(&dialog, 1);
  EXPECT_EQ(dialog.reports, (std::vector<std::string>{"1@1", "2@1", "3@1", "-2@1"}));
  EXPECT_EQ(ReadFile(DeviceFile("Suspect")), "yesterday");
  EXPECT_FALSE(PathExists(LocalFile("Suspect")));

  // A device whose blacklist folder is gone.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", "No\\Such\\Folder\\"));
  RecordingDownloadDialog unplugged(device.path());
  BlacklistDownloadJob(&unplugged, 2);
  EXPECT_EQ(unplugged.reports, (std::vector<std::string>{"1@2", "2@2", "3@2", "-2@2"}));
  EXPECT_FALSE(PathExists(LocalFile("BDQCar")));
}

TEST_F(DownloadJobTest, EightJobsAtOnce) {
  test::SimServers sim;
  sim.UseInSettings();
  std::vector<std::unique_ptr<RecordingDownloadDialog>> dialogs;
  std::vector<std::thread> jobs;
  for (int i = 0; i < 8; ++i) {
    dialogs.push_back(std::make_unique<RecordingDownloadDialog>(device.path()));
  }
  for (int i = 0; i < 8; ++i) {
    jobs.emplace_back([dialog = dialogs[static_cast<std::size_t>(i)].get(), i] {
      BlacklistDownloadJob(dialog, i);
    });
  }
  for (auto& job : jobs) job.join();
  for (int i = 0; i < 8; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(dialogs[static_cast<std::size_t>(i)]->reports.back(), "0@" + std::to_string(i));
    EXPECT_EQ(ReadFile(DeviceFile(name)), ReadFile(sim.dataDir() + "blacklists/" + name + ".txt"));
  }
}

}  // namespace
}  // namespace tavrel
