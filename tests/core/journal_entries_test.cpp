/*
 * Checks how ReadJournalEntries turns the lines of an upload journal into one entry per attempt,
 * newest first. The helpers build outcomes and pass them through the journal's own line writers,
 * while Written makes the lines those writers would not produce. The text goes into a temporary
 * file, is read back under a filter, and the entries are compared as short strings from Describe
 * or Brief. The central rule is how an accepted line relates to later lines of the same row, which
 * the last test isolates with small journals of its own.
 */
#include "upload/journal_entries.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "upload/record_upload.h"
#include "upload/upload_journal.h"

namespace tavrel {
namespace {

using Described = std::vector<std::string>;

// The braces follow the order of the record's members, where rowid comes before id, unlike in the
// parameters here. Kind, id and rowid vary between the tests; the rest is fixed filler.
AcceptedRecord Accepted(RecordKind kind, const std::string& id, std::int64_t rowid) {
  return {kind, "127.0.0.1:8001", "IMEI-1", rowid, id, std::string(32, 'd')};
}

// The base of the outcome helpers below, which add flags and a row key to it. Used alone, it gives
// a line without a row key, so that line is not tied to an accepted line.
UploadOutcome Attempt(const std::string& id, std::int64_t rowid, const std::string& answer,
                      Status reason = {}) {
  return OutcomeOf({id, rowid}, answer, std::move(reason));
}

// Leaves sent as it was, so it also fits a row that a later run settles from the journal without a
// new request, as happens to CP1.
UploadOutcome Settled(const AcceptedRecord& record) {
  UploadOutcome outcome = Attempt(record.id, record.rowid, "0");
  outcome.settled = true;
  outcome.rowKey = record.RowKey();
  return outcome;
}

// Sent and accepted, but its mark could not be committed: the line after its accepted line.
UploadOutcome NotMarked(const AcceptedRecord& record, Status reason) {
  UploadOutcome outcome = Attempt(record.id, record.rowid, "0", std::move(reason));
  // sent is set here but settled is not. Together with the answer "0" this is what reads back as
  // not-marked, with the device unchanged.
  outcome.sent = true;
  outcome.rowKey = record.RowKey();
  return outcome;
}

// Sent and refused: a request of the row after an accepted line of an earlier document of it.
UploadOutcome RefusedAfter(const AcceptedRecord& record, Status reason) {
  UploadOutcome outcome = Attempt(record.id, record.rowid, "-3", std::move(reason));
  outcome.sent = true;
  // The same row key as the accepted record, though the answer is "-3": the reader must not take
  // this line for the end of the accepted attempt merely because the row matches.
  outcome.rowKey = record.RowKey();
  return outcome;
}

UploadOutcome SentAgain(const AcceptedRecord& record) {
  UploadOutcome outcome = Settled(record);
  outcome.sent = true;
  // Reads back as "maybe-twice" at the end of the described entry.
  outcome.maybeTwice = true;
  return outcome;
}

// A line written by hand: an earlier version's, or one that is not ours.
std::string Written(const std::string& time, const std::string& members) {
  // members is pasted in as raw JSON without escaping, so the caller supplies the quotes and
  // backslashes. That also lets a test write a wrong type, such as a number for the id.
  return "{\"time\":\"" + time + "\"," + members + "}\n";
}

const char* ResultName(JournalResult result) {
  switch (result) {
    case JournalResult::kAccepted: return "accepted";
    case JournalResult::kRefused: return "refused";
    case JournalResult::kFailed: return "failed";
    case JournalResult::kAcceptedNotMarked: return "not-marked";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new result has no name here.
  return "?";
}

const char* DeviceName(JournalDevice device) {
  switch (device) {
    case JournalDevice::kMarked: return "marked";
    case JournalDevice::kDeleted: return "deleted";
    case JournalDevice::kUnchanged: return "unchanged";
    case JournalDevice::kAccepted: return "accepted";
  }
  return "?";
}

std::string Describe(const JournalEntry& e) {
  std::string text = e.time + " " + FactsOf(e.kind).name + " " + e.id + " \"" + e.answer + "\" " +
                     DeviceName(e.device) + " " + ResultName(e.result);
  // The optional parts are added only when they are set, so an expected string without them also
  // asserts that they are absent.
  if (!e.status.ok()) text += " status " + e.status.ToString();
  if (!e.reason.empty()) text += " reason " + e.reason;
  if (!e.unknownStatus.empty()) text += " unknown " + e.unknownStatus;
  if (e.maybeTwice) text += " maybe-twice";
  return text;
}

// One id and result per entry, newest first.
Described Brief(const JournalEntries& read) {
  Described brief;
  for (const JournalEntry& e : read.entries) brief.push_back(e.id + " " + ResultName(e.result));
  return brief;
}

class JournalEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const AcceptedRecord car = Accepted(RecordKind::Car, "C2", 2);
    const AcceptedRecord checkCar = Accepted(RecordKind::CheckCar, "X1", 1);
    const AcceptedRecord checkPerson = Accepted(RecordKind::CheckPerson, "CP1", 4);
    const AcceptedRecord again = Accepted(RecordKind::Car, "C4", 6);
    const Status refused = Status(StatusCode::kServerRefused).WithAnswer("-3");
    // Because nests the cause inside the status, which later prints as "sent-not-deleted
    // (database-change-failed sqlite=5)". The cause must survive the trip through the journal too.
    const Status notDeleted = Status(StatusCode::kSentNotDeleted)
                                  .Because(Status(StatusCode::kDatabaseChangeFailed).WithSqlite(5));
    const Status notRead = Status(StatusCode::kNotSentRecordUnreadable)
                               .Because(Status(StatusCode::kRecordUnreadable).WithSqlite(5));
    // Lines stand in the order of time, oldest first, the reverse of what the reader returns. The
    // line writers end their lines themselves, so the extra "\n" after C3 makes a blank line,
    // which must not count as unreadable. The id of 3 MiB makes a line that is counted as overlong
    // rather than unreadable. CP1 is accepted on one day and settled on the next, which the filter
    // test relies on.
    const std::string journal =
        // An earlier version's lines: a reason text, no status.
        Written("2026-12-01 08:00:00",
                R"("kind":"car","id":"C1","answer":"-3","device":"unchanged","reason":"服务器返回 -3")") +
        Written("2026-12-01 08:00:05",
                R"("kind":"person","id":"P1","answer":"-9","device":"unchanged","reason":"无法连接")") +
        Written("2026-12-01 08:00:06", R"("kind":"person","id":"P2","answer":"0","device":"marked")") +
        AcceptedLine("2026-12-02 09:00:00", car) +
        JournalLine("2026-12-02 09:00:00", RecordKind::Car, Settled(car)) + "not json at all\n" +
        JournalLine("2026-12-02 09:00:01", RecordKind::Car, Attempt("C3", 3, "-3", refused)) + "\n" +
        // Accepted, then the delete could not be committed: no later line settles the row, and
        // the attempt's own line is its one entry.
        AcceptedLine("2026-12-03 10:00:00", checkCar) +
        JournalLine("2026-12-03 10:00:00", RecordKind::CheckCar, NotMarked(checkCar, notDeleted)) +
        Written("2026-12-03 10:00:02",
                R"("kind":"article","id":"A1","answer":"-9","device":"unchanged",)"
                R"("status":"{\"code\":\"from-a-later-version\"}")") +
        Written("2026-12-03 10:00:03", R"("kind":"car","id":5,"answer":"0","device":"marked")") +
        Written("2026-12-03 10:00:04", R"("kind":"truck","id":"T1","answer":"0","device":"marked")") +
        Written("2026-12-03 10:00:05", R"("kind":"car","id":")" + std::string(3 << 20, 'x') + "\"") +
        // Accepted just before midnight, the run killed; the next run settles it from the journal.
        AcceptedLine("2026-12-04 23:59:59", checkPerson) +
        JournalLine("2026-12-05 00:00:10", RecordKind::CheckPerson, Settled(checkPerson)) +
        JournalLine("2026-12-05 00:00:10", RecordKind::CheckPerson,
                    Attempt("CP2", 5, "-9", notRead)) +
        // A run began; its first record had been on its way when an earlier run was killed.
        RunStartedLine("2026-12-05 00:01:00", RecordKind::Car) +
        SendingLine("2026-12-05 00:01:00", again) +
        AcceptedLine("2026-12-05 00:01:01", again, true) +
        JournalLine("2026-12-05 00:01:01", RecordKind::Car, SentAgain(again));
    test::WriteFile(path, journal);
  }

  // Declared before path, whose initialiser calls dir.File.
  test::TempDir dir;
  std::string path = dir.File("upload-journal.jsonl");
};

TEST_F(JournalEntriesTest, EveryAttemptReadBackNewestFirst) {
  JournalEntries read;
  ASSERT_TRUE(ReadJournalEntries(path, {}, &read).ok());
  Described described;
  for (const JournalEntry& e : read.entries) described.push_back(Describe(e));
  // Ten entries come out. The lines for a started run and for sending give none, and the accepted
  // lines of C2, X1, CP1 and C4 give way to a later line of their row. CP2 and CP1 share one
  // second, so the place in the file decides: the later line comes first.
  EXPECT_EQ(described,
            (Described{
                "2026-12-05 00:01:01 car C4 \"0\" marked accepted maybe-twice",
                "2026-12-05 00:00:10 check-person CP2 \"-9\" unchanged failed status "
                "not-sent-record-unreadable (record-unreadable sqlite=5)",
                "2026-12-05 00:00:10 check-person CP1 \"0\" deleted accepted",
                "2026-12-03 10:00:02 article A1 \"-9\" unchanged failed unknown "
                "{\"code\":\"from-a-later-version\"}",
                "2026-12-03 10:00:00 check-car X1 \"0\" unchanged not-marked status "
                "sent-not-deleted (database-change-failed sqlite=5)",
                "2026-12-02 09:00:01 car C3 \"-3\" unchanged refused status server-refused answer=-3",
                "2026-12-02 09:00:00 car C2 \"0\" marked accepted",
                "2026-12-01 08:00:06 person P2 \"0\" marked accepted",
                "2026-12-01 08:00:05 person P1 \"-9\" unchanged failed reason 无法连接",
                "2026-12-01 08:00:00 car C1 \"-3\" unchanged refused reason 服务器返回 -3",
            }));
  EXPECT_EQ(read.unreadable, 3u);  // not JSON, an id that is no text, a kind we do not know
  EXPECT_EQ(read.overlong, 1u);

  // Uses the same read object again on purpose: a missing file must also clear the ten entries of
  // the call before.
  EXPECT_EQ(ReadJournalEntries(dir.File("none.jsonl"), {}, &read).code(), StatusCode::kFileMissing);
  EXPECT_TRUE(read.entries.empty());
}

TEST_F(JournalEntriesTest, TheFilterKeepsItsDaysKindsAndResults) {
  using Kinds = std::bitset<kRecordKindCount>;
  using Results = std::bitset<kJournalResultCount>;
  // A bitset position is the enumerator's number, so masks for several kinds can be joined with |,
  // as the row for persons of either kind does.
  const auto bit = [](auto value) { return std::size_t{1} << static_cast<int>(value); };
  // An empty day leaves that end of the range open.
  const auto filter = [](std::string first, std::string last, Kinds kinds, Results results) {
    JournalFilter f;
    f.firstDay = std::move(first);
    f.lastDay = std::move(last);
    f.kinds = kinds;
    f.results = results;
    return f;
  };
  // A default filter lets every kind and result through, as the first row shows with its ten
  // entries. Its two sets are reused below wherever a row restricts something else.
  const JournalFilter all;
  const Kinds everyKind = all.kinds;
  const Results everyResult = all.results;
  const struct {
    const char* what;
    JournalFilter filter;
    Described kept;
    // Counts lines, not entries, so the kinds and results asked for do not change it: it stays 3
    // even when no result is wanted. Only the days matter. From 2026-12-05 on, the two bad lines
    // dated 2026-12-03 drop out and the undated one remains.
    std::size_t unreadable;
  } cases[] = {
      {"everything", all,
       {"C4 accepted", "CP2 failed", "CP1 accepted", "A1 failed", "X1 not-marked", "C3 refused",
        "C2 accepted", "P2 accepted", "P1 failed", "C1 refused"},
       3},
      {"one kind", filter("", "", bit(RecordKind::CheckCar), everyResult),
       {"X1 not-marked"}, 3},
      {"accepted but not marked",
       filter("", "", everyKind, bit(JournalResult::kAcceptedNotMarked)),
       {"X1 not-marked"}, 3},
      {"refused", filter("", "", everyKind, bit(JournalResult::kRefused)),
       {"C3 refused", "C1 refused"}, 3},
      {"failed persons of either kind",
       filter("", "", bit(RecordKind::Person) | bit(RecordKind::CheckPerson),
              bit(JournalResult::kFailed)),
       {"CP2 failed", "P1 failed"}, 3},
      {"two days, both included", filter("2026-12-02", "2026-12-03", everyKind, everyResult),
       {"A1 failed", "X1 not-marked", "C3 refused", "C2 accepted"}, 3},
      // Its accepted line falls within the days, but the line that settled it does not.
      {"up to the day before a record was settled",
       filter("", "2026-12-04", everyKind, everyResult),
       {"A1 failed", "X1 not-marked", "C3 refused", "C2 accepted", "P2 accepted",
        "P1 failed", "C1 refused"},
       3},
      // Lines dated outside the days are not looked into; a line with no date is.
      {"from a day on", filter("2026-12-05", "", everyKind, everyResult),
       {"C4 accepted", "CP2 failed", "CP1 accepted"}, 1},
      {"no result asked for", filter("", "", everyKind, 0), {}, 3},
  };
  for (const auto& c : cases) {
    JournalEntries read;
    ASSERT_TRUE(ReadJournalEntries(path, c.filter, &read).ok()) << c.what;
    // For the range ending on 2026-12-04, CP1 must be missing although its accepted line is
    // inside. Showing it as not-marked would be wrong, because a line of the next day settled it,
    // so the reader has to take account of lines past the last day.
    EXPECT_EQ(Brief(read), c.kept) << c.what;
    EXPECT_EQ(read.unreadable, c.unreadable) << c.what;
    // The overlong line counts in all these cases, even from 2026-12-05 on, although the date
    // written in it is 2026-12-03.
    EXPECT_EQ(read.overlong, 1u) << c.what;
  }
}

// One row per attempt: an accepted line is the attempt's entry only while the attempt's own line
// is missing (a run ended between the two) and nothing has settled the row since.
TEST(JournalEntriesRows, AnAcceptedLineGivesWayToItsAttemptsOwnLine) {
  const AcceptedRecord car = Accepted(RecordKind::Car, "C1", 1);
  const AcceptedRecord other = Accepted(RecordKind::Car, "C2", 2);
  const Status notMarked = Status(StatusCode::kSentNotMarked)
                               .Because(Status(StatusCode::kDatabaseChangeFailed).WithSqlite(5));
  const Status refused = Status(StatusCode::kServerRefused).WithAnswer("-3");
  // The accepted line and the attempt's own line below carry the same time, so the time alone
  // cannot tell which of them is the entry.
  const std::string accepted = AcceptedLine("2026-12-03 10:00:00", car);
  const std::string attempt =
      JournalLine("2026-12-03 10:00:00", RecordKind::Car, NotMarked(car, notMarked));
  // Another row's lines, written between the two of C1.
  const std::string otherRow = SendingLine("2026-12-03 10:00:00", other) +
                               AcceptedLine("2026-12-03 10:00:00", other) +
                               JournalLine("2026-12-03 10:00:00", RecordKind::Car, Settled(other));
  // A second request for the same row, this time refused. There is no accepted line in it, so it
  // cannot replace the earlier acceptance.
  const std::string changedAndSent =
      SendingLine("2026-12-04 09:00:00", car) +
      JournalLine("2026-12-04 09:00:00", RecordKind::Car, RefusedAfter(car, refused));
  // Each row puts the same few lines together differently. Accepted alone gives one not-marked
  // entry, and adding the attempt's line still gives one, not two. A settling line after that
  // attempt adds a second entry and leaves the first, because the attempt has a line of its own.
  // With C2's lines in between, C1 must still be paired by row rather than by the neighbouring
  // line, and C2 comes second because C1's own line was written last.
  const struct {
    const char* what;
    std::string journal;
    Described rows;
  } cases[] = {
      {"accepted, the mark failed", SendingLine("2026-12-03 09:59:59", car) + accepted + attempt,
       {"C1 not-marked"}},
      {"another row's lines between", accepted + otherRow + attempt, {"C1 not-marked", "C2 accepted"}},
      {"the run ended before the attempt's line", accepted, {"C1 not-marked"}},
      // The record changed on the device and went up again: that request's line is its own.
      {"ended before it, then sent again", accepted + changedAndSent,
       {"C1 refused", "C1 not-marked"}},
      {"the mark failed, then settled by the next run",
       accepted + attempt + JournalLine("2026-12-04 09:00:00", RecordKind::Car, Settled(car)),
       {"C1 accepted", "C1 not-marked"}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string path = dir.File("upload-journal.jsonl");
    test::WriteFile(path, c.journal);
    JournalEntries read;
    ASSERT_TRUE(ReadJournalEntries(path, {}, &read).ok()) << c.what;
    EXPECT_EQ(Brief(read), c.rows) << c.what;
    // Sending and accepted lines that yield no entry are still understood, so they must not be
    // counted as unreadable.
    EXPECT_EQ(read.unreadable, 0u) << c.what;
  }
}

}  // namespace
}  // namespace tavrel
