/*
 * Runs the blacklist download job against local test servers, with a temporary folder as the
 * device, and checks what is left in the device's list folder and in the local one. The fixture
 * sets up settings and device; a simulated or scripted server then has to be written into the
 * settings before a job starts, since the job finds it there. A recording port turns the job's
 * callbacks into short strings that tests compare with an expected sequence. Folder events show
 * the order of file operations on the device, and a small mounted file system makes shortage of
 * room real.
 */
#include "download/download_job.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/device_paths.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "download/list_jobs.h"
#include "download/room_plan.h"
#include "list_image.h"
#include "sample_device.h"
#include "support/scripted_peer.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "util/status.h"
#include "util/unique_fd.h"

namespace tavrel {
namespace {

using test::PathExists;
using test::ReadFile;
using test::WriteFile;
using Reports = std::vector<std::string>;

// RunAll gives one such port to all eight lists, so the records are kept under a mutex and each
// entry carries its list's index.
class RecordingDownloadDialog : public BlacklistJobPort {
 public:
  void OnBlacklistProgress(BlacklistProgress code, int index) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Code 1 of list 0 is kept as "1@0" and code -2 of list 1 as "-2@1", the form that Sequence
      // builds.
      m_reports.push_back(std::to_string(static_cast<int>(code)) + "@" + std::to_string(index));
    }
    // Called after the lock is released: a hook may call reports() or why() without deadlocking on
    // the mutex, which is not recursive, and finds this code already recorded.
    if (onState) onState(code);
  }
  void OnTransferProgress(int, std::int64_t received, std::int64_t) override {
    if (onTransfer) onTransfer(received);
  }
  void OnBlacklistFailed(int index, const Status& why) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reasons.emplace_back(index, why);
    // The number of codes recorded before the reason. For a job reporting 1 and then -1 it is 1,
    // and why() accepts it because 1 + 1 equals the two codes held at the end.
    m_reasonAt = m_reports.size();
  }
  Reports reports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  // Why the job of list `index` failed, "ok" when it said nothing. A reason counts only when
  // given once, for that list, just before the final code.
  std::string why(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tests compare this with the text of a default Status when they expect success, so the two
    // must stay the same word.
    if (m_reasons.empty()) return "ok";
    if (m_reasons.size() > 1) return std::to_string(m_reasons.size()) + " reasons";
    const auto& [list, reason] = m_reasons[0];
    if (m_reasonAt + 1 != m_reports.size()) {
      return "a reason after report " + std::to_string(m_reasonAt);
    }
    if (list != index) return "a reason for list " + std::to_string(list);
    return reason.ToString();
  }
  // Both hooks are read without the lock, so set them before the job starts.
  std::function<void(BlacklistProgress)> onState;
  std::function<void(std::int64_t)> onTransfer;

 private:
  std::mutex m_mutex;
  Reports m_reports;
  std::vector<std::pair<int, Status>> m_reasons;
  std::size_t m_reasonAt = 0;
};

// Sequence({1, -1}, 5) gives "1@5", "-1@5".
Reports Sequence(std::initializer_list<int> codes, int index) {
  Reports reports;
  for (int code : codes) reports.push_back(std::to_string(code) + "@" + std::to_string(index));
  return reports;
}

// The names created, deleted and moved in one folder, in order: "create Escapee.db3.part" (any
// temporary of the list), "delete Escapee.db3", "moved_from ...", "moved_to ...".
class FolderEvents {
 public:
  // The watch reports what happens from here on, so files a test puts in place first stay out of
  // the events. Being non-blocking, the descriptor lets Take() come back when nothing is queued.
  explicit FolderEvents(const std::string& folder)
      : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(m_fd.get(), folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVE);
  }
  // Reading removes events from the queue, so a second call returns just what happened since the
  // first.
  std::vector<std::string> Take() {
    std::vector<std::string> events;
    // The kernel fills the buffer with inotify_event records that are read in place, hence the
    // alignment.
    alignas(inotify_event) char buffer[16384];
    ssize_t n;
    // One read may bring many records. Once the queue is empty the read fails with EAGAIN, and the
    // negative result ends the loop.
    while ((n = ::read(m_fd.get(), buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // The length counts the padding after the name as well, so the name is taken up to its
        // first null byte and not by length.
        std::string name = event->len > 0 ? event->name : "";
        // Temporaries carry a part that differs from run to run, as in "Escapee.db3.k1LL3d.part".
        // Folding them into one name lets a test state its events exactly; temporaries of other
        // lists get this same name too.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
          name = "Escapee.db3.part";
        }
        // The watch asks for creations, deletions and both halves of a move, so what the first
        // three tests leave is taken as the arrival half.
        const char* what = (event->mask & IN_CREATE)       ? "create "
                           : (event->mask & IN_DELETE)     ? "delete "
                           : (event->mask & IN_MOVED_FROM) ? "moved_from "
                                                           : "moved_to ";
        events.push_back(what + name);
        // Records vary in size: each is the fixed head plus the padded name.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  UniqueFd m_fd;
};

class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
  }
  // Taken from the layout made with the fixture and not from the settings, so it goes on naming
  // the default folder after a test changes device_path.
  std::string DeviceFile(const std::string& name) { return layout.blacklistDir + name + ".db3"; }
  // List 0 and a fixed date stand in for those of the job under test. The tests look here for Drug
  // and Suspect as well, so they rely on the local folder being the same for each list and day.
  std::string LocalFolder() { return MakeBlacklistPaths(0, device.path(), "20130521").localFolder; }
  // The files of list `name` in `folder` other than the list itself.
  static std::vector<std::string> Leftovers(const std::string& folder, const std::string& name) {
    std::vector<std::string> files;
    // A job may end before it makes the local folder, and directory_iterator would throw on a
    // missing one.
    if (!PathExists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      // The dot belongs to the prefix, so "Escapee.db3.notes" counts while a list whose name
      // merely begins with "Escapee" does not.
      if (file.rfind(name + ".", 0) == 0 && file != name + ".db3") files.push_back(file);
    }
    // Directory order is unspecified; sorting lets callers compare with a fixed vector.
    std::sort(files.begin(), files.end());
    return files;
  }
  // Leftovers passes over the list's own .db3 file, so a fetched list still lying in the local
  // folder is not caught here. Tests that mind it check is_empty as well.
  void ExpectNoLeftovers(const std::string& name) {
    EXPECT_EQ(Leftovers(LocalFolder(), name), std::vector<std::string>{}) << name;
    EXPECT_EQ(Leftovers(layout.blacklistDir, name), std::vector<std::string>{}) << name;
  }

  test::ScopedSettings settings;
  test::TempDir device;
  // Initialised from device.path(), so it has to stay declared after device.
  sample::DeviceLayout layout{device.path()};
};

TEST_F(DownloadJobTest, PathsFollowTheSettings) {
  const int drug = FindBlacklist("Drug");
  // The next test passes 5 as a bare number and looks for Drug.db3, so the index is pinned here.
  ASSERT_EQ(drug, 5);
  BlacklistPaths paths = MakeBlacklistPaths(drug, "/media/dev/", "20130521");
  EXPECT_EQ(paths.url, "http://127.0.0.1:8007/20130521/黑名单/Drug.txt");
  EXPECT_EQ(paths.deviceFolder, "/media/dev/Program Files/PORVAN-CAB/database/blacklist/");
  EXPECT_EQ(paths.deviceFile, paths.deviceFolder + "Drug.db3");
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "server_path", "lists/"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/", "20130521").url,
            "http://127.0.0.1:8007/lists/20130521/黑名单/Drug.txt");
  // The server path is put before the date as it stands: "lists/" gives "lists/20130521", while
  // "lists" runs straight into the date. The device folder below does get its separator added.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "server_path", "lists"));
  EXPECT_EQ(MakeBlacklistPaths(drug, "/", "20130521").url,
            "http://127.0.0.1:8007/lists20130521/黑名单/Drug.txt");
  // A folder written without its closing separator is still the folder.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", "Lists\\Here"));
  // Backslashes in the setting become slashes as well.
  EXPECT_EQ(MakeBlacklistPaths(drug, "/d/", "20130521").deviceFile, "/d/Lists/Here/Drug.db3");
}

TEST_F(DownloadJobTest, MissingPathSettingsPutNothingAtTheDeviceRoot) {
  test::SimServers sim;
  sim.UseInSettings();
  // With an empty setting the list folder comes out as the device root itself. The job has to
  // refuse it, and its reason names that root.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", ""));
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 5, device.path()), BlacklistProgress::kUpdateFailed);
  EXPECT_EQ(dialog.why(5),
            Status(StatusCode::kDeviceFolderGone).WithPath(device.path()).ToString());
  EXPECT_FALSE(PathExists(device.File("Drug.db3")));
  EXPECT_FALSE(HoldsDeviceFile(device.path(), ""));  // an empty probe makes no folder a device
}

TEST_F(DownloadJobTest, SuccessReplacesTheDeviceCopy) {
  test::SimServers sim;
  sim.UseInSettings();
  WriteFile(DeviceFile("Escapee"), "yesterday");
  // An earlier version's folder, open to all: the lists name wanted persons.
  ASSERT_EQ(::mkdir(LocalFolder().c_str(), 0755), 0);
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kSucceeded);
  // In these sequences 0 closes a success, -1 a failed download and -2 a failed update of the
  // device.
  EXPECT_EQ(dialog.reports(), Sequence({1, 2, 3, 0}, 0));
  struct stat st {};
  ASSERT_EQ(::stat(LocalFolder().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and keeps the special bits, so a
  // setgid folder would fail too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ReadFile(DeviceFile("Escapee")), ReadFile(sim.dataDir() + "blacklists/Escapee.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
  ExpectNoLeftovers("Escapee");
}

TEST_F(DownloadJobTest, LeftoversOfDeadRunsGoButNotThoseOfLiveOnes) {
  test::SimServers sim;
  sim.UseInSettings();
  test::MakeDirs(LocalFolder());
  // Four files must go: a temporary and a finished list in the local folder, and on the device one
  // temporary with a six-character middle part and one with none.
  const std::string local = LocalFolder(), dev = layout.blacklistDir;
  for (const std::string& path : {local + "Escapee.db3.k1LL3d.part", local + "Escapee.db3",
                                  dev + "Escapee.db3.Zz9aB0.part", dev + "Escapee.db3.part"}) {
    WriteFile(path, "left by a killed run");
  }
  // Held by a run still going, and not ours at all.
  const std::vector<std::string> kept = {"Escapee.db3.L1V3ab.part", "Escapee.db3.a.part",
                                         "Escapee.db3.notes"};
  for (const std::string& file : kept) WriteFile(dev + file, "keep");
  // A flock belongs to the open file description, so it holds against the job's own open of the
  // file even within this process. The descriptor has to stay open until the job has ended.
  const UniqueFd live(::open((dev + "Escapee.db3.L1V3ab.part").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);

  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kSucceeded);
  EXPECT_TRUE(std::filesystem::is_empty(local));
  // Leftovers sorts by byte value, and kept is already written in that order: 'L', then 'a', then
  // 'n'.
  EXPECT_EQ(Leftovers(dev, "Escapee"), kept);
}

TEST_F(DownloadJobTest, FailedFetchKeepsTheOldCopyAndLeavesNothing) {
  sim::DownloadServiceOptions options;
  options.missing = {"Drug"};
  // The body breaks off after 1000 bytes and must end as a short download. A cut that no length
  // gives away is left to the database check, as in the test of whole databases below.
  options.cutAfter = {{"Petition", 1000}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/Important.txt", "");  // published, but empty
  const struct {
    const char* name;
    Status why;
  } cases[] = {
      {"Drug", Status(StatusCode::kHttpStatus).WithHttp(404)},
      {"Petition", Status(StatusCode::kDownloadShort)},
      {"Important", Status(StatusCode::kDownloadEmpty)},
  };
  for (const auto& [name, why] : cases) {
    WriteFile(DeviceFile(name), "yesterday");
    RecordingDownloadDialog dialog;
    const int index = FindBlacklist(name);
    EXPECT_EQ(BlacklistDownloadJob(dialog, index, device.path()),
              BlacklistProgress::kDownloadFailed);
    // The sequence stops at -1 with no 2 or 3, so the job gave up before its update of the device
    // began.
    EXPECT_EQ(dialog.reports(), Sequence({1, -1}, index)) << name;
    EXPECT_EQ(dialog.why(index), why.ToString()) << name;
    EXPECT_EQ(ReadFile(DeviceFile(name)), "yesterday") << name;
    // is_empty throws when the path does not exist, so this also requires the job to have made the
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(LocalFolder())) << name;
    ExpectNoLeftovers(name);
  }
}

TEST_F(DownloadJobTest, ALocalFolderThatCannotBeUsedIsNamed) {
  std::string folder = LocalFolder();
  // A path ending in a slash cannot be created as a plain file.
  if (folder.back() == '/') folder.pop_back();
  WriteFile(folder, "a file in the folder's place");
  WriteFile(DeviceFile("Escapee"), "yesterday");
  RecordingDownloadDialog dialog;
  // No server is started here. The job has to fail on the folder itself, or the reason would be
  // one of the connection and not ENOTDIR.
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kDownloadFailed);
  EXPECT_EQ(dialog.reports(), Sequence({1, -1}, 0));
  EXPECT_EQ(dialog.why(0), Status(StatusCode::kFileUnreadable)
                               .WithPath(LocalFolder())
                               .WithErrno(ENOTDIR)
                               .ToString());
  EXPECT_EQ(ReadFile(DeviceFile("Escapee")), "yesterday");
}

TEST_F(DownloadJobTest, OnlyAWholeDatabaseReplacesTheDeviceCopy) {
  // Eight pages, so that a body can be cut or spoiled at a page boundary while its first page
  // stays right.
  const std::string list = sim::MakeListImage(8 * sim::kListPageBytes, 5);
  const Status notADatabase(StatusCode::kNotADatabase);
  // The header and the size are right; only SQLite, looking at the pages, finds them wrong.
  std::string zeroed = list;
  std::fill(zeroed.begin() + sim::kListPageBytes, zeroed.end(), '\0');
  std::string scrambled = list;
  // The bytes are computed from the position, so they look random yet are the same on each run and
  // a failure can be repeated.
  for (std::size_t i = sim::kListPageBytes; i < scrambled.size(); ++i) {
    scrambled[i] = static_cast<char>((i * 2654435761u) >> 13);
  }
  const struct {
    const char* what;
    std::string answer;
    BlacklistProgress end;
    Status why;
  } cases[] = {
      {"a proxy's login page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                               "<html><body><form>Sign in to the proxy</form></body></html>",
       BlacklistProgress::kDownloadFailed, notADatabase},
      // Without a length, a closed connection looks like the end of the body.
      {"five of eight pages", "HTTP/1.0 200 OK\r\n\r\n" + list.substr(0, 5 * sim::kListPageBytes),
       BlacklistProgress::kDownloadFailed, notADatabase},
      {"the first page whole, the rest zeros", "HTTP/1.0 200 OK\r\n\r\n" + zeroed,
       BlacklistProgress::kDownloadFailed, notADatabase},
      {"pages of random bytes", "HTTP/1.0 200 OK\r\n\r\n" + scrambled,
       BlacklistProgress::kDownloadFailed, notADatabase},
      {"the whole database", "HTTP/1.0 200 OK\r\n\r\n" + list, BlacklistProgress::kSucceeded,
       Status()},
  };
  for (const auto& c : cases) {
    // The peer answers with this round's text and has a port of its own, so the address settings
    // are written again each time.
    test::ScriptedPeer server({{{c.answer}}});
    SetDownloadIp("127.0.0.1");
    SetDownloadPort(std::to_string(server.port()));
    WriteFile(DeviceFile("Escapee"), "yesterday");
    RecordingDownloadDialog dialog;
    EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), c.end) << c.what;
    const bool replaced = c.end == BlacklistProgress::kSucceeded;
    // A body that is no database counts as a failed download: the check comes before the update,
    // and the old copy is never put at risk.
    EXPECT_EQ(dialog.reports(), replaced ? Sequence({1, 2, 3, 0}, 0) : Sequence({1, -1}, 0))
        << c.what;
    EXPECT_EQ(dialog.why(0), c.why.ToString()) << c.what;
    // Compared inside EXPECT_TRUE so that a failure does not print whole binary files.
    EXPECT_TRUE(ReadFile(DeviceFile("Escapee")) == (replaced ? list : "yesterday")) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(LocalFolder())) << c.what;
    ExpectNoLeftovers("Escapee");
  }
}

TEST_F(DownloadJobTest, TheDevicesRoomDecidesWhereTheListIsWritten) {
  test::SimServers sim;
  sim.UseInSettings();
  const std::string list = sim::MakeListImage(20 * sim::kListPageBytes, 3);
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/Escapee.txt", list);
  // The old copy is as long as the new list, so deleting it frees exactly list.size() bytes in the
  // sums below.
  const std::string old(list.size(), 'y');
  const std::uint64_t margin = InPlaceMargin(list.size());
  // A rename within the watched folder shows up as two events, moved_from and moved_to.
  const std::vector<std::string> beside = {"create Escapee.db3.part", "moved_from Escapee.db3.part",
                                           "moved_to Escapee.db3"};
  std::vector<std::string> inPlace = beside;
  // The temporary is made first, so a device that cannot take even that keeps its old copy.
  inPlace.insert(inPlace.begin() + 1, "delete Escapee.db3");
  const auto size = static_cast<std::int64_t>(list.size());
  // Say list and old copy are 80 each and the margin 4. With 80 free the list goes beside the old
  // copy; with 79 it takes its place. With 4 free there are 4 + 80 = 84, just the 84 needed. With
  // 3 there are 83, and the job fails, giving 84 as the number and 83 as the limit. The margin has
  // to be smaller than the list, or the fourth case would fit beside.
  const struct {
    const char* what;
    std::optional<std::uint64_t> free;
    BlacklistProgress end;
    std::vector<std::string> events;
    Status why;
  } cases[] = {
      {"room beside the old copy", list.size(), BlacklistProgress::kSucceeded, beside, {}},
      {"a file system that does not say", std::nullopt, BlacklistProgress::kSucceeded, beside, {}},
      {"room once the old copy is gone", list.size() - 1, BlacklistProgress::kSucceeded, inPlace,
       {}},
      // What the list may take in place is the free space and the old copy, less a margin.
      {"room for the old copy and the margin", margin, BlacklistProgress::kSucceeded, inPlace, {}},
      {"no room even then", margin - 1, BlacklistProgress::kUpdateFailed, {},
       Status(StatusCode::kDeviceFull)
           .WithNumber(size + static_cast<std::int64_t>(margin))
           .WithLimit(size + static_cast<std::int64_t>(margin) - 1)},
  };
  for (const auto& c : cases) {
    WriteFile(DeviceFile("Escapee"), old);
    // Made after the old copy is written, so that writing is not among the events, and made anew
    // each round so that none carry over.
    FolderEvents events(layout.blacklistDir);
    BlacklistJobOptions options;
    // Replaces the question to the file system, so each case can sit exactly on a boundary
    // whatever the test machine has free.
    options.freeSpace = [&c](int) { return c.free; };
    RecordingDownloadDialog dialog;
    EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path(), {}, options), c.end) << c.what;
    EXPECT_EQ(events.Take(), c.events) << c.what;
    EXPECT_EQ(dialog.why(0), c.why.ToString()) << c.what;
    const bool replaced = c.end == BlacklistProgress::kSucceeded;
    EXPECT_TRUE(ReadFile(DeviceFile("Escapee")) == (replaced ? list : old)) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(LocalFolder())) << c.what;
    ExpectNoLeftovers("Escapee");
  }
}

// A file system of its own, of `bytes` bytes, mounted on `folder` for as long as it lives.
class SmallFileSystem {
 public:
  // Without root the mount is not even tried. A failed attempt ends the same way, with mounted()
  // false, and tests then skip.
  SmallFileSystem(const std::string& folder, std::size_t bytes)
      : m_folder(folder),
        m_mounted(::geteuid() == 0 && ::mount("tavrel-test", folder.c_str(), "tmpfs", 0,
                                              ("size=" + std::to_string(bytes)).c_str()) == 0) {}
  ~SmallFileSystem() {
    // Detaching takes the mount out of the tree at once, even if a file on it is still open. The
    // object is destroyed before the fixture's temporary folder, which can then be removed.
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }

 private:
  std::string m_folder;
  bool m_mounted;
};

TEST_F(DownloadJobTest, ADeviceWithRoomForOneCopyGetsTheNewList) {
  // Two copies of 160 KiB would need 320 KiB and there are 256, so the job has to succeed in place
  // of the old copy. The mount hides what the folder held, so the old copy is written after it.
  SmallFileSystem small(layout.blacklistDir, 256 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::SimServers sim;
  sim.UseInSettings();
  const std::string list = sim::MakeListImage(160 * 1024, 9);
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/Escapee.txt", list);
  WriteFile(DeviceFile("Escapee"), sim::MakeListImage(160 * 1024, 8));
  RecordingDownloadDialog dialog;
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kSucceeded);
  EXPECT_EQ(dialog.reports(), Sequence({1, 2, 3, 0}, 0));
  EXPECT_TRUE(ReadFile(DeviceFile("Escapee")) == list);
  ExpectNoLeftovers("Escapee");
}

// Eight lists, each of which fits beside its old copy alone, but not all of them at once: the
// room left is what all eight need in the end and a little more.
class EightListsTest : public DownloadJobTest {
 protected:
  void SetUp() override {
    // Comes first because it creates the default settings, into which the server's address is then
    // written.
    DownloadJobTest::SetUp();
    sim.UseInSettings();
    test::MakeDirs(sim.dataDir() + "blacklists");
    for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
      const std::string name = kBlacklists[i].name;
      olds.push_back(sim::MakeListImage(64 * 1024, 10 + static_cast<unsigned>(i)));
      news.push_back(sim::MakeListImage(96 * 1024, 20 + static_cast<unsigned>(i)));
      WriteFile(sim.dataDir() + "blacklists/" + name + ".txt", news.back());
      // Each new list must be larger than its old copy, as the difference is unsigned. If the
      // images have exactly the sizes asked for, eight lists grow by 8 x 32 = 256 KiB over 512 KiB
      // of old copies.
      growth += news.back().size() - olds.back().size();
      oldBytes += olds.back().size();
    }
  }
  // Kept out of SetUp because a test may first mount a file system over the folder, which would
  // hide copies written earlier.
  void PutOldCopies() {
    for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
      WriteFile(DeviceFile(kBlacklists[i].name), olds[i]);
    }
  }
  std::vector<BlacklistProgress> RunAll(BlacklistJobPort& port, BlacklistJobOptions options = {}) {
    std::vector<int> all(kBlacklists.size());
    // Position and list index are the same, so the results can be read by list index.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return ListJobs(port, all, device.path(), {}, std::move(options)).Wait();
  }

  test::SimServers sim;
  std::vector<std::string> olds, news;
  std::uint64_t growth = 0, oldBytes = 0;
  // Too little for the last list beside its old copy, enough in place of it.
  static constexpr std::uint64_t kSpare = 32 * 1024;
};

TEST_F(EightListsTest, ListsThatFitOnlyOneByOneAllGetOnTheDevice) {
  PutOldCopies();
  FolderEvents events(layout.blacklistDir);
  BlacklistJobOptions options;
  // The answer stays the same however many lists are placed, and alone it would let each list fit
  // beside its old copy. The expected delete therefore depends on the jobs keeping count of room
  // among themselves.
  options.freeSpace = [this](int) { return growth + kSpare; };
  RecordingDownloadDialog dialog;
  for (BlacklistProgress end : RunAll(dialog, options)) EXPECT_EQ(end, BlacklistProgress::kSucceeded);
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    EXPECT_TRUE(ReadFile(DeviceFile(kBlacklists[i].name)) == news[i]) << kBlacklists[i].name;
    ExpectNoLeftovers(kBlacklists[i].name);
  }
  // The last list no longer fits beside its old copy: it replaces it, and only once every other
  // list is on the device.
  std::vector<std::string> placings;
  for (const std::string& event : events.Take()) {
    // Creations and moved_from events are dropped, because downloads may overlap and their order
    // is not fixed.
    if (event.rfind("delete ", 0) == 0 || event.rfind("moved_to ", 0) == 0) placings.push_back(event);
  }
  // Eight arrivals and one deletion.
  ASSERT_EQ(placings.size(), kBlacklists.size() + 1);
  // The deletion stands at index 7, so seven arrivals come before it.
  EXPECT_EQ(placings[kBlacklists.size() - 1].rfind("delete ", 0), 0u) << placings.back();
  // Cutting off the seven characters of "delete " leaves the file name: the list deleted must be
  // the one that arrives last.
  EXPECT_EQ(placings.back(), "moved_to " + placings[kBlacklists.size() - 1].substr(7));
}

TEST_F(EightListsTest, OnATrulySmallDeviceNoListIsLeftWithoutACopy) {
  const struct {
    const char* what;
    std::uint64_t spare;  // room beyond the old copies and what all the new ones add
    bool allFit;
  } cases[] = {
      {"room for all in the end", kSpare, true},
      {"room for some only", 0, false},
  };
  for (const auto& c : cases) {
    // By the sizes above this is 288 KiB when all fit and 256 / 2 = 128 KiB when they do not, on
    // top of the 512 KiB for the old copies.
    const std::uint64_t room = c.allFit ? growth + c.spare : growth / 2;
    // Lives for one round, so each case starts on an empty file system.
    SmallFileSystem small(layout.blacklistDir, oldBytes + room);
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    PutOldCopies();
    RecordingDownloadDialog dialog;
    // No freeSpace is given, so the room that counts here is that of the mounted file system.
    const std::vector<BlacklistProgress> ends = RunAll(dialog);
    for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
      const std::string name = kBlacklists[i].name;
      const std::string copy = ReadFile(DeviceFile(name));
      if (ends[i] == BlacklistProgress::kSucceeded) {
        EXPECT_TRUE(copy == news[i]) << c.what << ": " << name;
      } else {
        // Which lists fail depends on timing, so the test asks that a failure happens just in the
        // case short of room, and that the list concerned keeps its old copy.
        EXPECT_FALSE(c.allFit) << c.what << ": " << name;
        // Refused before its download when the room was already gone by then, or after it.
        EXPECT_TRUE(ends[i] == BlacklistProgress::kUpdateFailed ||
                    ends[i] == BlacklistProgress::kDownloadFailed)
            << c.what << ": " << name;
        EXPECT_TRUE(copy == olds[i]) << c.what << ": " << name << " lost its old copy";
      }
      ExpectNoLeftovers(name);
    }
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
  EXPECT_EQ(dialog.why(1), Status(StatusCode::kDeviceWriteFailed)
                               .WithPath(DeviceFile("Suspect"))
                               .WithErrno(EISDIR)
                               .ToString());
  EXPECT_TRUE(PathExists(DeviceFile("Suspect") + "/held"));
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
  ExpectNoLeftovers("Suspect");

  // A device whose blacklist folder is gone.
  ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", "No\\Such\\Folder\\"));
  RecordingDownloadDialog unplugged;
  BlacklistDownloadJob(unplugged, 2, device.path());
  // The download still completes; the missing folder ends the job during the update.
  EXPECT_EQ(unplugged.reports(), Sequence({1, 2, 3, -2}, 2));
  EXPECT_EQ(unplugged.why(2), Status(StatusCode::kDeviceFolderGone)
                                  .WithPath(device.File("No/Such/Folder/"))
                                  .ToString());
  EXPECT_TRUE(std::filesystem::is_empty(LocalFolder()));
}

TEST_F(DownloadJobTest, ABlacklistFolderReachedThroughALinkOrParentIsNotWritten) {
  test::SimServers sim;
  sim.UseInSettings();
  test::TempDir outside;
  const std::string inside = device.File("Elsewhere/");
  test::MakeDirs(inside);
  // The closing slash is cut off, since a link has to be created and removed under the bare name;
  // with a slash the path would mean what the link points to.
  const std::string folder = layout.blacklistDir.substr(0, layout.blacklistDir.size() - 1);
  std::filesystem::remove_all(folder);
  // The path ends in a slash, so parent_path() strips just that and filename() gives the folder's
  // own name: "/tmp/abc/" yields "abc". The third case relies on both temporary folders having the
  // same parent.
  const std::string outsideName = std::filesystem::path(outside.path()).parent_path().filename();
  const struct {
    const char* what;
    std::string target;
    std::string setting;  // the folder setting, or empty for a link in the default folder's place
  } cases[] = {
      {"a link off the device", outside.path(), ""},
      {"a link within the device", inside, ""},
      {"a parent off the device", outside.path(), "..\\" + outsideName + "\\"},
  };
  for (const auto& c : cases) {
    WriteFile(c.target + "Escapee.db3", "someone else's file");
    // Its name has the form the job sweeps away on a device, so its survival shows that no sweep
    // ran here.
    WriteFile(c.target + "Escapee.db3.AAAAAA.part", "not ours to sweep");
    if (c.setting.empty()) {
      std::filesystem::create_directory_symlink(c.target, folder);
    } else {
      // The changed setting is not put back, so this case has to stay last.
      ASSERT_TRUE(WriteIniValue(settings.file(), "blacklist", "device_path", c.setting));
    }
    RecordingDownloadDialog dialog;
    EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kUpdateFailed)
        << c.what;
    EXPECT_EQ(dialog.why(0),
              Status(StatusCode::kDeviceFolderGone)
                  .WithPath(MakeBlacklistPaths(0, device.path(), "20130521").deviceFolder)
                  .ToString())
        << c.what;
    EXPECT_TRUE(ReadFile(c.target + "Escapee.db3") == "someone else's file") << c.what;
    EXPECT_EQ(Leftovers(c.target, "Escapee"), std::vector<std::string>{"Escapee.db3.AAAAAA.part"})
        << c.what;
    // Removes the link and not what it points to. In the last case there is nothing by that name,
    // and remove() just returns false.
    std::filesystem::remove(folder);
  }
}

TEST_F(DownloadJobTest, AFolderSwappedForALinkDuringTheFetchGetsNothingWritten) {
  sim::DownloadServiceOptions options;
  // Slowed so that the folder is swapped while the list is still on its way.
  options.slow = {{"Escapee", 256 * 1024}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  test::TempDir outside;
  WriteFile(outside.File("Escapee.db3"), "someone else's file");
  WriteFile(DeviceFile("Escapee"), "yesterday");
  const std::string folder = layout.blacklistDir.substr(0, layout.blacklistDir.size() - 1);
  RecordingDownloadDialog dialog;
  std::once_flag swapped;
  dialog.onTransfer = [&](std::int64_t) {
    // Transfer progress can come many times, and a second rename would act on the link instead of
    // the folder.
    std::call_once(swapped, [&] {
      std::filesystem::rename(folder, folder + ".moved");
      std::filesystem::create_directory_symlink(outside.path(), folder);
    });
  };
  EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path()), BlacklistProgress::kUpdateFailed);
  // The download runs to its end, and the swap is noticed at the update: a check made just at the
  // start would miss it.
  EXPECT_EQ(dialog.reports(), Sequence({1, 2, 3, -2}, 0));
  EXPECT_EQ(dialog.why(0),
            Status(StatusCode::kDeviceFolderGone).WithPath(layout.blacklistDir).ToString());
  std::vector<std::string> outsideFiles;
  for (const auto& entry : std::filesystem::directory_iterator(outside.path())) {
    outsideFiles.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(outsideFiles, std::vector<std::string>{"Escapee.db3"});
  EXPECT_TRUE(ReadFile(outside.File("Escapee.db3")) == "someone else's file");
  // The true folder now goes by its new name and must still hold the old copy.
  EXPECT_TRUE(ReadFile(folder + ".moved/Escapee.db3") == "yesterday");
  EXPECT_EQ(Leftovers(folder + ".moved/", "Escapee"), std::vector<std::string>{});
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
    // A stop request cannot be taken back, so each round needs a source of its own.
    std::stop_source stop;
    RecordingDownloadDialog dialog;
    if (c.atTransfer) {
      dialog.onTransfer = [&stop](std::int64_t) { stop.request_stop(); };
    } else {
      dialog.onState = [&stop](BlacklistProgress code) {
        // The hook runs inside the progress callback, so the stop is requested as the job
        // announces the update.
        if (code == BlacklistProgress::kUpdating) stop.request_stop();
      };
    }
    EXPECT_EQ(BlacklistDownloadJob(dialog, 0, device.path(), stop.get_token()), c.end) << c.when;
    EXPECT_EQ(dialog.reports(), Sequence(c.reports, 0)) << c.when;
    // The reason is the same in both cases; the final code tells which half was interrupted.
    EXPECT_EQ(dialog.why(0), Status(StatusCode::kStopped).ToString()) << c.when;
    EXPECT_EQ(ReadFile(DeviceFile("Escapee")), "yesterday") << c.when;
    ExpectNoLeftovers("Escapee");
  }
}

TEST_F(DownloadJobTest, OverlappingRunsOfOneListEachPlaceAWholeBody) {
  sim::DownloadServiceOptions options;
  options.slow = {{"Escapee", 2 * 1024 * 1024}};
  test::SimServers sim({}, "", options);
  sim.UseInSettings();
  const std::string body = sim::MakeListImage(1024 * 1024, 31);
  test::MakeDirs(sim.dataDir() + "blacklists");
  WriteFile(sim.dataDir() + "blacklists/Escapee.txt", body);
  WriteFile(DeviceFile("Escapee"), "yesterday");

  // The second run starts while the first is receiving, so the first ends in the middle of the
  // second's transfer.
  RecordingDownloadDialog first, second;
  std::promise<void> firstReceiving;
  std::once_flag once;
  // Both hooks may call this, and setting a promise twice throws.
  const auto release = [&] { std::call_once(once, [&] { firstReceiving.set_value(); }); };
  first.onTransfer = [&](std::int64_t) { release(); };
  first.onState = [&](BlacklistProgress code) {
    // Should the first run fail before receiving anything, its final code still releases the wait
    // below, and the test fails instead of hanging.
    if (IsFinal(code)) release();
  };
  std::thread firstRun([&] { BlacklistDownloadJob(first, 0, device.path()); });
  firstReceiving.get_future().wait();
  std::thread secondRun([&] { BlacklistDownloadJob(second, 0, device.path()); });
  firstRun.join();
  secondRun.join();

  EXPECT_EQ(first.reports(), Sequence({1, 2, 3, 0}, 0));
  EXPECT_EQ(second.reports(), Sequence({1, 2, 3, 0}, 0));
  // Both runs fetch the same body, so whichever places its copy last, a mixed or cut file would
  // differ from it.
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
    // The index is copied because the loop changes it while threads run. The raw pointer stays
    // valid, as the dialogs outlive the joins below.
    jobs.emplace_back([this, dialog = dialogs[static_cast<std::size_t>(i)].get(), i] {
      BlacklistDownloadJob(*dialog, i, device.path());
    });
  }
  // Reports and files are looked at once all jobs have ended.
  for (auto& job : jobs) job.join();
  for (int i = 0; i < 8; ++i) {
    const std::string name = kBlacklists[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(dialogs[static_cast<std::size_t>(i)]->reports(), Sequence({1, 2, 3, 0}, i));
    EXPECT_EQ(ReadFile(DeviceFile(name)), ReadFile(sim.dataDir() + "blacklists/" + name + ".txt"));
  }
}

}  // namespace
}  // namespace tavrel
