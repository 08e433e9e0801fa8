// tavrel-cli download against the simulator's download server and a generated device,
// including runs that are interrupted or killed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "download/blacklists.h"
#include "list_image.h"
#include "sample_device.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tavrel {
namespace {

using test::ReadFile;
using test::WriteFile;

// Exit statuses run from 0 to 255, so a negative value can only mean a signal: a run ended by
// SIGKILL gives -9.
struct CliResult {
  int status = -1;  // exit status, or -signal when a signal ended the process
  std::string out, err;
};

// This process's environment with the locale set for Chinese, whatever the runner's is.
std::vector<std::string> ChineseEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // LANGUAGE, LC_ALL and LC_MESSAGES all outrank LANG when messages are chosen, so one left in
    // place would override the value added below. The "=" in each prefix keeps variables whose
    // names merely begin alike.
    if (text.starts_with("LANGUAGE=") || text.starts_with("LC_ALL=") ||
        text.starts_with("LC_MESSAGES=") || text.starts_with("LANG=")) {
      continue;
    }
    environment.emplace_back(text);
  }
  environment.push_back("LANG=C.UTF-8");
  return environment;
}

// Each test gets its own work folder and device. SetUp has to run the program once before
// UseServer can be called, because UseServer edits a settings file that must already exist.
class CliDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::CreateDeviceSkeleton(device.path(), "320100000001", "860000000000001");
    Wait(Start({"download", "--help"}));  // writes the settings file with its defaults
  }

  // Starts tavrel-cli with `args`; its output goes to files in the work folder.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAVREL_CLI_PATH, "--config", config};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers are taken only after the last argument is inserted, since a growing vector may
    // move its strings.
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    std::vector<char*> environment;
    for (auto& e : childEnvironment) environment.push_back(e.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC clears what an earlier run wrote. Runs in one test share these two files, so a run
    // must be waited for and read before the next one starts.
    posix_spawn_file_actions_addopen(&actions, 1, Out().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, Err().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // The program is spawned directly, without a shell, so the returned pid is its own and a
    // signal sent to it reaches it. Arguments need no quoting for the same reason. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(),
                          environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Call this once per pid, as it reaps the child. The output is read only after the child has
  // ended, so it is complete.
  CliResult Wait(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    result.out = ReadFile(Out());
    result.err = ReadFile(Err());
    return result;
  }

  CliResult Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

  void UseServer(const test::SimServers& sim) {
    ASSERT_TRUE(WriteIniValue(config, "download", "port", std::to_string(sim.downloadPort())));
  }

  // Temporaries of list `name` in `folder`, with their sizes.
  static std::vector<std::pair<std::string, std::uintmax_t>> Temporaries(
      const std::string& folder, const std::string& name) {
    // A name counts when it begins with the list's name and a dot but is not the finished file:
    // "Escapee.db3.Ab12Cd.part" is found, "Escapee.db3" is not, and "SuspectCar.db3" is no file of
    // "Suspect". A folder that does not exist yet gives an empty result.
    std::vector<std::pair<std::string, std::uintmax_t>> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(name + ".", 0) == 0 && file != name + ".db3") {
        found.emplace_back(file, entry.file_size());
      }
    }
    return found;
  }

  // Waits until list `name` is part-way through its transfer (its local temporary has bytes).
  bool WaitUntilReceiving(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& [file, size] : Temporaries(LocalFolder(), name)) {
        // A temporary may be created before the first byte arrives, so an empty one does not prove
        // that the transfer is running.
        if (size > 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string Out() const { return work.File("stdout.txt"); }
  std::string Err() const { return work.File("stderr.txt"); }
  std::string LocalFolder() const { return work.File("download/"); }
  std::string DeviceFile(const std::string& name) const { return layout.blacklistDir + name + ".db3"; }

  // Members are initialised in this order: layout needs the path of device, and config needs work.
  test::TempDir work;
  test::TempDir device;
  sample::DeviceLayout layout{device.path()};
  std::string config = work.File("config.ini");
  std::vector<std::string> childEnvironment = ChineseEnvironment();
};

// Escapee paced, so that a run can be caught in the middle of its transfer.
sim::DownloadServiceOptions SlowEscapee() {
  sim::DownloadServiceOptions options;
  options.slow = {{"Escapee", 256 * 1024}};
  return options;
}

// The server keeps a list as NAME.txt, while the device holds the same bytes as NAME.db3.
void Publish(const test::SimServers& sim, const std::string& name, const std::string& bytes) {
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/" + name + ".txt", bytes);
}

void PublishBody(const test::SimServers& sim, const std::string& name, std::size_t bytes) {
  Publish(sim, name, sim::MakeListImage(bytes, 1));
}

TEST_F(CliDownloadTest, DownloadAllPutsEveryListOnTheDevice) {
  sim::DownloadServiceOptions options;
  options.missing = {"Drug"};
  test::SimServers sim({}, "", options);
  UseServer(sim);
  WriteFile(DeviceFile("Drug"), "yesterday's list");

  CliResult r = Run({"download", "--device", device.path(), "--all"});
  // One missing list makes the whole run end with 1, although the others are still delivered.
  EXPECT_EQ(r.status, 1);
  std::string expected;
  for (const auto& list : kBlacklists) {
    const std::string name = list.name;
    expected += name + "\t" + (name == "Drug" ? "下载失败" : "下载成功") + "\n";
    if (name == "Drug") continue;
    EXPECT_EQ(ReadFile(DeviceFile(name)), ReadFile(sim.dataDir() + "blacklists/" + name + ".txt"))
        << name;
  }
  // Standard output holds just one result line per list, in the order of kBlacklists; progress
  // goes to standard error.
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(ReadFile(DeviceFile("Drug")), "yesterday's list");
  EXPECT_NE(r.err.find("Drug: 正在下载..."), std::string::npos);

  CliResult two = Run({"download", "--device", device.path(), "Escapee", "Suspect"});
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.out, "Escapee\t下载成功\nSuspect\t下载成功\n");
}

TEST_F(CliDownloadTest, AListThatIsNoDatabaseFailsTheRun) {
  test::SimServers sim;
  UseServer(sim);
  // The server delivers this page as it would a real list, so only a look at the content can
  // reject it before the old copy is replaced.
  Publish(sim, "Suspect", "<html><body>Sign in to the proxy</body></html>");
  WriteFile(DeviceFile("Suspect"), "yesterday's list");
  const CliResult r = Run({"download", "--device", device.path(), "Escapee", "Suspect"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Escapee\t下载成功\nSuspect\t下载失败\n");
  EXPECT_EQ(ReadFile(DeviceFile("Suspect")), "yesterday's list");
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
}

TEST_F(CliDownloadTest, SignalStopsTheRunAndKeepsTheOldCopy) {
  test::SimServers sim({}, "", SlowEscapee());
  UseServer(sim);
  // The body is 16 times the pacing figure of 256 * 1024, which leaves time to send the signal
  // during the transfer.
  PublishBody(sim, "Escapee", 4 * 1024 * 1024);
  const struct {
    int signal;
    // These follow the shell convention of 128 plus the signal number: 128 + 2 and 128 + 15. Being
    // positive, they also show that the program caught the signal and exited by itself, since
    // dying from it would give -2 or -15.
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    WriteFile(DeviceFile("Escapee"), "yesterday");
    const pid_t pid = Start({"download", "--device", device.path(), "Escapee"});
    ASSERT_TRUE(WaitUntilReceiving("Escapee")) << c.signal;
    ::kill(pid, c.signal);
    const CliResult r = Wait(pid);
    EXPECT_EQ(r.status, c.status) << c.signal;
    EXPECT_EQ(r.out, "Escapee\t下载失败\n") << c.signal;
    EXPECT_EQ(ReadFile(DeviceFile("Escapee")), "yesterday") << c.signal;
    EXPECT_TRUE(Temporaries(LocalFolder(), "Escapee").empty()) << c.signal;
    // Both folders are checked because a list is first received locally and then copied beside the
    // device file.
    EXPECT_TRUE(Temporaries(layout.blacklistDir, "Escapee").empty()) << c.signal;
  }
}

TEST_F(CliDownloadTest, NextRunRemovesWhatAKilledRunLeft) {
  {
    test::SimServers slow({}, "", SlowEscapee());
    UseServer(slow);
    PublishBody(slow, "Escapee", 4 * 1024 * 1024);
    const pid_t pid = Start({"download", "--device", device.path(), "Escapee"});
    ASSERT_TRUE(WaitUntilReceiving("Escapee"));
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the run has no chance to clean up and its temporary stays for
    // the next run to find.
    EXPECT_EQ(Wait(pid).status, -SIGKILL);
    ASSERT_EQ(Temporaries(LocalFolder(), "Escapee").size(), 1u);
  }
  // And what runs killed while copying left beside the device file, in this version's and in
  // earlier versions' names.
  WriteFile(DeviceFile("Escapee") + ".Ab12Cd.part", "part of a list");
  WriteFile(DeviceFile("Escapee") + ".part", "part of a list");
  test::SimServers sim;
  UseServer(sim);
  const CliResult r = Run({"download", "--device", device.path(), "Escapee"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(DeviceFile("Escapee")), ReadFile(sim.dataDir() + "blacklists/Escapee.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
  EXPECT_TRUE(Temporaries(layout.blacklistDir, "Escapee").empty());
}

}  // namespace
}  // namespace tavrel
