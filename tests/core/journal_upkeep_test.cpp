/*
 * Tests how an upload journal of JSON lines is trimmed, merged with an earlier journal, locked and
 * kept private. Small builders write lines with chosen days and rows, and real history lines are
 * moved into the past, so no case waits for time to pass. A drop is judged by the exact text left
 * behind, by what UploadHistory still loads from it, and by the file's inode. JournalLock links
 * the cases: an append waits for it, while a merge or upkeep that finds it taken leaves the
 * journal alone. The last case checks modes under hostile umasks.
 */
#include "upload/journal_upkeep.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "config/settings.h"
#include "download/list_temporary.h"
#include "support/temp_dir.h"
#include "upload/record_upload.h"
#include "upload/upload_journal.h"
#include "util/private_files.h"
#include "util/unique_fd.h"

namespace tavrel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// `rest` holds the members after "kind", with no leading or trailing comma. The comma before it,
// the closing brace and the newline are added here, so lines can be joined by plain concatenation.
std::string Line(const std::string& day, const std::string& rest) {
  return "{\"time\":\"" + day + " 08:00:00\",\"kind\":\"car\"," + rest + "}\n";
}

// The row digest is the first character of `row` repeated 32 times: "b" gives 32 times 'b'. Rows
// in one test therefore need different first letters, and `row` must not be empty.
std::string Accepted(const std::string& day, const std::string& row) {
  return Line(day, "\"id\":\"" + row + "\",\"answer\":\"0\",\"device\":\"accepted\",\"row\":\"" +
                       std::string(32, row[0]) + "\",\"key\":\"" + std::string(32, 'k') + "\"");
}

// Builds the same "row" value as Accepted does for the same `row`, which is what pairs the two
// lines. The days may differ, so a record can be accepted long ago and settled recently.
std::string Settled(const std::string& day, const std::string& row) {
  return Line(day, "\"id\":\"" + row + "\",\"answer\":\"0\",\"device\":\"marked\",\"row\":\"" +
                       std::string(32, row[0]) + "\"");
}

// A car record the server at 127.0.0.1:8001 accepted.
AcceptedRecord AcceptedCar() {
  AcceptedRecord record;
  record.server = "127.0.0.1:8001";
  record.deviceId = "dev";
  record.rowid = 7;
  record.id = "A";
  record.digest = std::string(32, 'd');
  return record;
}

// The journal's lines with every "time" on `day`.
std::string Backdated(const std::string& lines, const std::string& day) {
  std::string dated = lines;
  const std::string member = "{\"time\":\"";
  // The day is overwritten in place and the rest of the time is kept. A `day` of ten characters,
  // as in "2000-01-02", replaces ten, so the clock time after it stays whole. Searching on from at
  // + 1 cannot find the same member again.
  for (std::size_t at = dated.find(member); at != std::string::npos; at = dated.find(member, at + 1)) {
    dated.replace(at + member.size(), day.size(), day);
  }
  return dated;
}

// Returns the permission bits with setuid, setgid and sticky included. A file that cannot be
// examined gives 0, so a missing file fails a comparison with 0600 instead of passing unnoticed.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask belongs to the whole process, so it is put back when the scope ends, also when an
// ASSERT returns early. Nested scopes unwind in reverse order, each restoring the mask it found.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_old); }

 private:
  mode_t m_old;
};

TEST(JournalUpkeepTest, DropsOldLinesButNeverAnAcceptedRecordNotYetSettled) {
  TempDir dir;
  const std::string journal = dir.File("upload-journal.jsonl");
  const std::string old = "2024-01-02";
  const std::string young = "2026-12-01";
  // Row a is accepted and never settled, so its old line must stay. Row b is old on both sides and
  // goes entirely. Row c was settled recently: its old accepted line may go, the young settling
  // line stays. The last two lines sit on either side of the cutoff, one second apart, and show
  // that the cutoff day itself is kept. A line that is not JSON has no day to judge and is kept.
  WriteFile(journal, Line(old, "\"id\":\"refused\",\"answer\":\"-3\"") +
                         Accepted(old, "a") + Accepted(old, "b") + Settled(old, "b") +
                         "not a line of ours\n" + Accepted(old, "c") + Settled(young, "c") +
                         Line(young, "\"id\":\"kept\"") + "{\"time\":\"2025-06-30 23:59:59\"}\n" +
                         "{\"time\":\"2025-07-01 00:00:00\"}\n");
  ASSERT_TRUE(DropJournalLinesBefore(journal, "2025-07-01"));
  EXPECT_EQ(ReadFile(journal), Accepted(old, "a") + "not a line of ours\n" + Settled(young, "c") +
                                   Line(young, "\"id\":\"kept\"") +
                                   "{\"time\":\"2025-07-01 00:00:00\"}\n");
  EXPECT_EQ(ModeOf(journal), 0600u);

  // The old accepted record waiting at the start does not make every run rewrite the journal.
  struct stat before {};
  // An unchanged inode, together with the false result, shows that the file was not replaced by a
  // new one when nothing could be dropped.
  ASSERT_EQ(::stat(journal.c_str(), &before), 0);
  EXPECT_FALSE(DropJournalLinesBefore(journal, "2025-07-01"));
  struct stat after {};
  ASSERT_EQ(::stat(journal.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(JournalUpkeepTest, AKeptRecordStaysTrustedAfterTheDrop) {
  TempDir dir;
  const std::string journal = dir.File("upload-journal.jsonl");
  UploadHistory history;
  const AcceptedRecord record = AcceptedCar();
  ASSERT_TRUE(history.Append(journal, record).ok());
  // A request of another row cut off long ago: its row may wait still.
  AcceptedRecord cut = record;
  cut.rowid = 8;
  ASSERT_TRUE(history.AppendSending(journal, cut).ok());
  // The two history lines now lie far before the cutoff and survive only because their rows are
  // still open. The line put in front belongs to no row, so the drop has something to remove and
  // returns true.
  WriteFile(journal, "{\"time\":\"2000-01-01 00:00:00\"}\n" +
                         Backdated(ReadFile(journal), "2000-01-02"));
  ASSERT_TRUE(DropJournalLinesBefore(journal, DayBeforeToday(30)));
  const UploadHistory kept = UploadHistory::Load(journal, RecordKind::Car);
  // Loading the trimmed file checks more than its text: the accepted row must still count as
  // unsettled, and the row with only a sending line as interrupted.
  EXPECT_TRUE(kept.Unsettled(record));
  EXPECT_TRUE(kept.Interrupted(cut));
  EXPECT_EQ(ReadFile(journal).find("2000-01-01"), std::string::npos);
}

TEST(JournalUpkeepTest, NoLineAppendedDuringADropIsLost) {
  TempDir dir;
  const std::string journal = dir.File("upload-journal.jsonl");
  // A journal long enough that a rewrite takes a while: time for a line to slip in unlocked.
  std::string earlier;
  // These lines are younger than the 2001 cutoff used below, so they are carried through each
  // rewrite and the file stays long.
  for (int i = 0; i < 20000; ++i) earlier += "{\"time\":\"2026-01-01 00:00:00\",\"id\":\"x\"}\n";
  WriteFile(journal, earlier);
  constexpr int kLines = 40;
  // Guards the two counters only. The journal itself is protected by JournalLock.
  std::mutex mutex;
  std::condition_variable changed;
  int rounds = 0;    // rewrites begun
  int appended = 0;  // lines the writer has appended
  // Each line is appended while a round rewrites the journal: it must wait for the lock.
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return rounds > i; });
      }
      // The mutex has been released by now, so the append waits on the journal's lock alone and
      // the main thread can go on using the counters.
      UploadOutcome outcome = OutcomeOf(RecordRow{"r" + std::to_string(i), i + 1}, "-3", Status(StatusCode::kServerRefused).WithAnswer("-3"));
      AppendToUploadJournal(journal, RecordKind::Car, outcome);
      const std::lock_guard<std::mutex> lock(mutex);
      ++appended;
      changed.notify_all();
    }
  });
  int drops = 0;
  for (int round = 0; round < kLines; ++round) {
    {
      // Held from before the round is announced until after the drop. The writer is therefore let
      // loose while the lock is taken, and its line can reach the file only after the rewrite. The
      // drop runs under this lock too, so it must not wait for the lock itself.
      const JournalLock lock(journal, JournalLock::Wait::kBriefly);
      ASSERT_TRUE(lock.held());
      {
        const std::lock_guard<std::mutex> counted(mutex);
        ++rounds;
        changed.notify_all();
      }
      // Reading and writing back is not atomic: a line appended in between would vanish, which is
      // what the lock must prevent. The stale line in front gives each round something to drop.
      WriteFile(journal, "{\"time\":\"2000-01-01 00:00:00\"}\n" + ReadFile(journal));
      drops += DropJournalLinesBefore(journal, "2001-01-01") ? 1 : 0;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // Without this wait the next round could take the lock again before the writer's line is in,
    // and the two threads would lose step.
    changed.wait(lock, [&] { return appended > round; });
  }
  writer.join();
  const std::string text = ReadFile(journal);
  for (int i = 0; i < kLines; ++i) {
    // The closing quote is part of the search, so "r1" is not found inside "r10".
    EXPECT_NE(text.find("\"id\":\"r" + std::to_string(i) + "\""), std::string::npos) << i;
  }
  EXPECT_EQ(text.find("2000-01-01"), std::string::npos);
  // One stale line was added per round, so a round whose drop returned false would show up here.
  EXPECT_EQ(drops, kLines);
}

TEST(JournalUpkeepTest, AnEarlierJournalIsBroughtInFirstAndRemoved) {
  TempDir dir;
  const std::string earlier = dir.File("config-journal.jsonl");
  const std::string path = dir.File("state-journal.jsonl");
  WriteFile(earlier, "old lines\n");
  ::chmod(earlier.c_str(), 0644);
  // Nothing exists at `path` yet. The merge has to create it with mode 0600, although the earlier
  // journal was readable by others.
  ASSERT_TRUE(MergeEarlierJournal(earlier, path));
  EXPECT_EQ(ReadFile(path), "old lines\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_FALSE(test::PathExists(earlier));

  // An earlier version still running wrote its own journal again: its lines count too.
  WriteFile(earlier, "an older version ran again\n");
  ASSERT_TRUE(MergeEarlierJournal(earlier, path));
  // Earlier lines go in front of those already in the journal, not behind them.
  EXPECT_EQ(ReadFile(path), "an older version ran again\nold lines\n");
  EXPECT_FALSE(test::PathExists(earlier));
  // The earlier journal was removed by the merge above, so there is nothing to bring in and the
  // result is false.
  EXPECT_FALSE(MergeEarlierJournal(earlier, path));

  // Not while a run appends to it, and never over a journal that cannot be read.
  WriteFile(earlier, "still written to\n");
  {
    // The lock is taken on the earlier journal's own path, the one a run still using that file
    // would hold.
    const JournalLock writer(earlier, JournalLock::Wait::kBriefly);
    EXPECT_FALSE(MergeEarlierJournal(earlier, path));
  }
  const std::string folder = dir.File("a-folder");
  test::MakeDirs(folder);
  // A folder in the journal's place cannot be read as a journal. The merge must fail before it
  // removes the earlier file, or those lines would be lost.
  EXPECT_FALSE(MergeEarlierJournal(earlier, folder));
  EXPECT_EQ(ReadFile(earlier), "still written to\n");
}

TEST(JournalUpkeepTest, AnEarlierJournalNotBroughtInIsStillRead) {
  TempDir dir;
  const AcceptedRecord record = AcceptedCar();
  UploadHistory().Append(dir.File("earlier.jsonl"), record);
  // journal.jsonl is never created here, so the record can only come from the second file. Loading
  // the first name alone, as below, finds nothing.
  const JournalFiles both(dir.File("journal.jsonl"), dir.File("earlier.jsonl"));
  EXPECT_TRUE(UploadHistory::Load(both, RecordKind::Car).AcceptedAt(record));
  EXPECT_FALSE(UploadHistory::Load(JournalFiles(dir.File("journal.jsonl")), RecordKind::Car)
                   .AcceptedAt(record));
}

TEST(JournalUpkeepTest, UpkeepLeavesNothingBehindAndWaitsForNoOne) {
  test::ScopedSettings settings;
  const std::string journal = GetJournalPlaces().file;
  const std::string old = "{\"time\":\"2000-01-01 00:00:00\"}\n";
  WriteFile(journal, old);
  // Stands for a temporary file that a killed run left beside the journal. Upkeep that gets the
  // lock has to remove it.
  WriteFile(settings.dir() + ".upload-journal.Ab12Cd", "a rewrite killed halfway");
  {
    // Held by another run: no upkeep now, and no waiting for it either.
    const JournalLock other(journal, JournalLock::Wait::kBriefly);
    ASSERT_TRUE(other.held());
    // The journal's place is returned even when upkeep is skipped, so a run can still use the
    // journal while another one holds the lock.
    EXPECT_EQ(PrepareUploadJournal().file, journal);
    EXPECT_EQ(ReadFile(journal), old);
  }
  EXPECT_EQ(PrepareUploadJournal().file, journal);
  // The single line was older than the keep time. The journal ends up empty but still usable.
  EXPECT_EQ(ReadFile(journal), "");
  EXPECT_FALSE(test::PathExists(settings.dir() + ".upload-journal.Ab12Cd"));
}

TEST(JournalUpkeepTest, KeepDaysComeFromTheSettings) {
  // Zero, negative numbers, text with a unit and numbers that are too large fall back to 365 days,
  // as does a missing setting. 100000 is still accepted and 9999999 is not.
  const struct {
    const char* text;
    int days;
  } cases[] = {{"", 365}, {"[journal]\nkeep_days=30\n", 30}, {"[journal]\nkeep_days=0\n", 365},
               {"[journal]\nkeep_days=-5\n", 365}, {"[journal]\nkeep_days=1y\n", 365},
               {"[journal]\nkeep_days=100000\n", 100000}, {"[journal]\nkeep_days=9999999\n", 365}};
  for (const auto& c : cases) {
    test::ScopedSettings settings;
    WriteFile(settings.file(), c.text);
    EXPECT_EQ(GetJournalKeepDays(), c.days) << c.text;
  }
}

TEST(PrivateFilesTest, JournalDownloadFolderAndTemporariesAreTheOwnersAlone) {
  test::ScopedSettings settings;
  const std::string journal = GetJournalPlaces().file;
  // Mask 0 would leave any careless extra bits in place, while 0277 takes the owner's write bit:
  // 0600 & ~0277 is 0400. Getting 0600 under both means the mode cannot depend on the umask. The
  // files are removed after each pass so that the next one creates them anew.
  for (const mode_t mask : {0000, 0277}) {
    const ScopedUmask scoped(mask);
    EXPECT_TRUE(AppendToUploadJournal(journal, RecordKind::Car, OutcomeOf(RecordRow{"A", 1}, "-3", Status(StatusCode::kServerRefused).WithAnswer("-3"))).ok());
    EXPECT_EQ(ModeOf(journal), 0600u) << mask;
    EXPECT_EQ(ModeOf(journal + ".lock"), 0600u) << mask;
    ::unlink(journal.c_str());
    ::unlink((journal + ".lock").c_str());
  }
  // With nothing masked, 0700 has to come from MakePrivateFolder itself.
  const ScopedUmask open(0);

  const std::string download = GetLocalDownloadDir();
  MakePrivateFolder(download);
  EXPECT_EQ(ModeOf(download), 0700u);

  const UniqueFd folder(::open(download.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Made before the umask closes: a 0500 folder lets only root create inside it.
  TempDir made;
  const ScopedUmask closed(0277);
  const ListTemporary temporary = ListTemporary::Create(folder.get(), "Drug", kPrivateFileMode);
  ASSERT_TRUE(temporary.valid());
  struct stat st {};
  // The mode is read through the open descriptor, so the check needs no name for the temporary.
  ASSERT_EQ(::fstat(temporary.fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // The closed umask is still in force. Each parent has to get its write bit back before the next
  // level can be made inside it.
  MakePrivateFolder(made.path() + "a/b/c");
  for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(ModeOf(made.File(folder)), 0700u) << folder;
}

}  // namespace
}  // namespace tavrel
