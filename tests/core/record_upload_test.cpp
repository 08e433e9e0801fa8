/*
 * Runs record uploads end to end, from a row in a generated sample device through the document
 * sent to a simulated server and back to the mark or deletion on the device. A test looks up a row
 * by id, hands it with its place to an uploader, then compares the outcome returned, the documents
 * the server received and the rows left in the database. The fixture supplies one record of each
 * kind; tests that need several records or a spoiled device build their own. Where a database is
 * locked or altered from outside the uploader, the order of lookup, interference and upload
 * matters.
 */
#include "upload/record_upload.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "config/device_layout.h"
#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "devicedb/sqlite_db.h"
#include "sample_device.h"
#include "service/service_calls.h"
#include "support/alert_recorder.h"
#include "support/read_only_device.h"
#include "support/sim_fixture.h"
#include "support/status_words.h"
#include "support/temp_dir.h"
#include "upload/payload_json.h"
#include "upload/upload_journal.h"

namespace tavrel {
namespace {

// The id is the one the sample device gives the first record of that kind, and the operation is
// the name the simulated server reports for the call. Both check kinds use the same short id, so a
// row is told apart by its kind and id together.
struct KindCase {
  RecordKind kind;
  std::string id;
  std::string operation;
};

// Tests pick entries by position (0 car, 1 person, 3 check person, 4 check car), so a new kind
// belongs at the end. The list is a static, which keeps the references to its entries valid.
const std::vector<KindCase>& Kinds() {
  static const std::vector<KindCase> kinds = {
      {RecordKind::Car, "320100000001261215080001000001", "uploadCar"},
      {RecordKind::Person, "320100000002261215080001000001", "uploadPerson"},
      {RecordKind::Article, "320100000003261215080001000001", "uploadArticle"},
      {RecordKind::CheckPerson, "00000001", "uploadCheckPerson"},
      {RecordKind::CheckCar, "00000001", "uploadCheckCar"},
  };
  return kinds;
}

// Builds the document from what the device holds at the moment of the call, so it has to run while
// the record is still there and waiting: acceptance deletes a check record and marks the others.
std::string ExpectedDocument(const DeviceLayout& device, RecordKind kind, const std::string& id) {
  std::string document;
  EXPECT_TRUE(BuildRecordDocument(device, kind, id, &document).ok());
  return document;
}

// "waiting", "uploaded <length of F_UPLOADTIME>" or "gone", per row of `id`, joined by ",".
std::string State(const DeviceLayout& device, RecordKind kind, const std::string& id) {
  const KindFacts& facts = FactsOf(kind);
  CDbSQLite db;
  EXPECT_TRUE(db.Open(KindDatabase(device, kind)));
  // Check records carry no upload mark here, so the constants '0' and '' stand in for the two
  // columns: a check row that exists reads as waiting, and one that was deleted gives no row at
  // all.
  CSqlStatement query(db, "SELECT " + std::string(facts.inCheckDb ? "'0',''" : "F_ISUPLOAD,F_UPLOADTIME") +
                              " FROM " + facts.table + " WHERE " + facts.idColumn + "=? ORDER BY rowid");
  query.BindText(1, id);
  std::string state;
  while (query.NextRow()) {
    if (!state.empty()) state += ",";
    // Any mark other than "0" counts as uploaded. Two rows of one id, the first marked with a time
    // of 14 characters and the second still "0", give "uploaded 14,waiting".
    state += query.ColumnText(0) == "0" ? "waiting" : "uploaded " + std::to_string(query.ColumnText(1).size());
  }
  return state.empty() ? "gone" : state;
}

// The first waiting row of `id`, as a listing hands it on; nowhere when there is none.
RecordRow WaitingRow(const DeviceLayout& device, RecordKind kind, const std::string& id) {
  const KindFacts& facts = FactsOf(kind);
  CDbSQLite db;
  EXPECT_TRUE(db.Open(KindDatabase(device, kind)));
  // The lowest rowid comes first, so rows sharing an id are handed out in the order they were
  // inserted. For the check kinds no mark is tested, since an uploaded row is deleted and cannot
  // be found again.
  CSqlStatement query(db, std::string("SELECT rowid FROM ") + facts.table + " WHERE " +
                              facts.idColumn + "=?" + (facts.inCheckDb ? "" : " AND F_ISUPLOAD='0'") +
                              " ORDER BY rowid LIMIT 1");
  query.BindText(1, id);
  // A rowid of -1 stands for nowhere. The row is still passed to the uploader, which lets the
  // tests see how it treats a record that has vanished or is already marked.
  return {id, query.NextRow() ? query.ColumnInt64(0) : -1};
}

// Gives each test its own settings file and a device with one record of every kind. The settings
// are written before the device is made, and both are members, so they last until the test is
// over.
class RecordUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::SampleOptions options;
    options.cars = options.persons = options.articles = options.checkPersons =
        options.checkCars = 1;
    options.photoBytes = 100;
    sample::MakeSampleDevice(device.path(), options);
  }
  DeviceLayout Device() const { return MakeDeviceLayout(device.path()); }
  // Makes a new uploader without a journal and looks the row up afresh on every call. A second
  // call with the same id therefore gets the next waiting row, or rowid -1 when none is left.
  UploadOutcome Upload(RecordKind kind, const std::string& server, const std::string& id) {
    return RecordUploader(Device(), kind, server, "").Upload(WaitingRow(Device(), kind, id));
  }

  test::ScopedSettings settings;
  test::TempDir device;
};

TEST_F(RecordUploadTest, AcceptedRecordsArriveWholeAndAreMarkedOrDeleted) {
  test::SimServers sim;
  for (const KindCase& k : Kinds()) {
    // Taken before the upload, because afterwards a check record no longer exists to build a
    // document from.
    const std::string expected = ExpectedDocument(Device(), k.kind, k.id);
    ASSERT_EQ(State(Device(), k.kind, k.id), "waiting");
    const UploadOutcome outcome = Upload(k.kind, sim.soapServer(), k.id);
    EXPECT_EQ(outcome.answer, "0");
    EXPECT_TRUE(outcome.settled) << outcome.reason.ToString();
    EXPECT_EQ(State(Device(), k.kind, k.id), IsCheckKind(k.kind) ? "gone" : "uploaded 14")
        << k.operation;

    const auto uploads = sim.uploads();
    ASSERT_FALSE(uploads.empty());
    const auto& got = uploads.back();
    EXPECT_EQ(got.operation, k.operation);
    EXPECT_EQ(got.document, expected) << k.operation;
    // An empty photo member would mean that the record went up without its picture. A person has a
    // single "photo", while cars and articles number theirs from "photo1".
    if (!IsCheckKind(k.kind)) {  // the photos went along
      const char* empty = k.kind == RecordKind::Person ? "\"photo\":\"\"" : "\"photo1\":\"\"";
      EXPECT_EQ(got.document.find(empty), std::string::npos);
    }
    EXPECT_EQ(got.deviceId, "860000000000001");
    // The company identifier is the device's checkpoint identifier, whichever member carries it.
    EXPECT_EQ(got.companyId, "320100000001");
    const std::string member = IsCheckKind(k.kind) ? "checkPointId" : "companyId";
    EXPECT_NE(got.document.find("\"" + member + "\":\"320100000001\""), std::string::npos);
  }
}

// Only the exact text "0" settles a record; " 0" with a leading blank is a refusal like "1". A nil
// or missing result comes back as an empty answer, while a fault or a closed connection becomes
// "-9". In all these cases the request did go out, so the outcome still says sent, but the row
// must stay waiting.
TEST_F(RecordUploadTest, RefusalsAndFailuresLeaveTheDeviceUntouched) {
  const struct {
    std::string answer, result;
    bool completed;
  } cases[] = {{"1", "1", true},        {"-3", "-3", true},     {"", "", true},
               {" 0", " 0", true},      {"!nil", "", true},     {"!missing", "", true},
               {"!fault", "-9", false}, {"!close", "-9", false}};
  std::vector<std::string> answers;
  for (const auto& c : cases) answers.push_back(c.answer);
  // The answers are given to the server in the order of the table, and each case makes one upload,
  // so case and answer stay in step. An extra upload in the loop would shift them.
  test::SimServers sim(answers);
  for (const auto& c : cases) {
    // The index of the case picks the kind: even ones upload the car, which would be marked, and
    // odd ones the check car, which would be deleted. The same two records serve all eight cases,
    // which works because a refused record is still waiting for the next one.
    const KindCase& k = (&c - cases) % 2 ? Kinds()[4] : Kinds()[0];
    const UploadOutcome outcome = Upload(k.kind, sim.soapServer(), k.id);
    EXPECT_EQ(outcome.answer, c.result) << c.answer;
    EXPECT_FALSE(outcome.settled) << c.answer;
    EXPECT_TRUE(outcome.sent) << c.answer;
    EXPECT_FALSE(outcome.reason.ok()) << c.answer;
    EXPECT_EQ(State(Device(), k.kind, k.id), "waiting") << c.answer;
  }
}

TEST_F(RecordUploadTest, UnreachableServerGivesMinusNine) {
  std::string server;
  {
    // The server lives only inside this block. Its address outlives it, so the later call goes to
    // a port where nothing listens any more and is refused.
    test::SimServers gone;
    server = gone.soapServer();
  }
  // ":" is the server text that comes out of settings with neither address nor port.
  EXPECT_EQ(Upload(RecordKind::CheckPerson, ":", "00000001").answer, "-9");
  const UploadOutcome outcome = Upload(RecordKind::Car, server, Kinds()[0].id);
  // The reason is a chain: the call was not completed, because the connection to this host was
  // refused. Comparing the whole text checks both links and the host.
  EXPECT_EQ(outcome.reason.ToString(),
            Status(StatusCode::kCallIncomplete)
                .Because(Status(StatusCode::kConnectionRefused).WithHost(server))
                .ToString());
  EXPECT_EQ(State(Device(), RecordKind::Car, Kinds()[0].id), "waiting");
  EXPECT_EQ(State(Device(), RecordKind::CheckPerson, "00000001"), "waiting");
}

TEST_F(RecordUploadTest, RecordThatCannotBeReadIsNotSent) {
  test::SimServers sim;
  // Gone from the device, or already uploaded.
  for (const auto& [kind, id] : {std::pair{RecordKind::CheckCar, "x"}, {RecordKind::Car, "nobody"}}) {
    // Neither id has a row, so the uploader is handed rowid -1 and has to give up before calling
    // the server.
    const UploadOutcome outcome = Upload(kind, sim.soapServer(), id);
    EXPECT_EQ(outcome.answer, "-9");
    EXPECT_FALSE(outcome.sent);
  }
  // The first upload marks the only car. The second finds no waiting row for the same id and must
  // not send the record again.
  ASSERT_EQ(Upload(RecordKind::Car, sim.soapServer(), Kinds()[0].id).answer, "0");
  EXPECT_FALSE(Upload(RecordKind::Car, sim.soapServer(), Kinds()[0].id).sent);

  // Another program holds the database for longer than a brief lock.
  sqlite3* other = nullptr;
  // A separate connection with an exclusive transaction keeps other connections from reading the
  // database until the rollback. The row lookup inside Upload already runs under this lock, and
  // the state is checked only after it is released.
  ASSERT_EQ(sqlite3_open(Device().checkDb.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const UploadOutcome locked = Upload(RecordKind::CheckPerson, sim.soapServer(), "00000001");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_FALSE(locked.sent);
  EXPECT_NE(test::ChineseText(locked.reason).find("SQLITE_BUSY"), std::string::npos) << locked.reason.ToString();
  // The one upload is the car accepted above; neither the unknown ids nor the locked record
  // reached the server.
  EXPECT_EQ(sim.uploads().size(), 1u);
  EXPECT_EQ(State(Device(), RecordKind::CheckPerson, "00000001"), "waiting");
}

// The next record's request is written while the one before is on its way; a photo of it taken
// again meanwhile (the same size, its time put back) goes up as it is in the record's own turn.
TEST_F(RecordUploadTest, ARequestWrittenAheadIsNotSentOnceItsPhotoChanged) {
  test::SimServers sim;
  // The fixture's device has a single car, and this test needs a following record whose request
  // can be written ahead, so it makes a second device with three.
  test::TempDir two;
  sample::SampleOptions options;
  options.cars = 3;
  options.persons = options.articles = options.checkPersons = options.checkCars = 0;
  options.photoBytes = 100;
  sample::MakeSampleDevice(two.path(), options);
  const DeviceLayout layout = MakeDeviceLayout(two.path());
  const std::vector<std::string> ids = {"320100000001261215080001000001",
                                        "320100000001261215080002000002",
                                        "320100000001261215080003000003"};
  std::vector<RecordRow> rows;
  for (const std::string& id : ids) rows.push_back(WaitingRow(layout, RecordKind::Car, id));
  const std::string photo = PhotoPath(layout, ids[1], 1);
  // The times are kept from before the change, to be put back on the new photo later.
  struct stat before {};
  ASSERT_EQ(::stat(photo.c_str(), &before), 0);
  // One uploader serves all three rows, because a request written ahead has to survive from one
  // call to the next.
  RecordUploader uploader(layout, RecordKind::Car, sim.soapServer(), "");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The second argument names the row whose request may be prepared while this one is under way.
    // The last row has no successor and passes null.
    const UploadOutcome outcome = uploader.Upload(rows[i], i + 1 < rows.size() ? &rows[i + 1] : nullptr);
    EXPECT_TRUE(outcome.settled) << ids[i] << ": " << outcome.reason.ToString();
    if (i == 0) {
      // The second record's request is written; its photo is taken again, as large as it was.
      test::WriteFile(photo, std::string(before.st_size, 'n'));
      // With size, access time and modification time all as before, comparing those alone would
      // miss the new photo. The change time cannot be put back this way: setting the times moves
      // it forward itself.
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    }
  }
  const auto uploads = sim.uploads();
  ASSERT_EQ(uploads.size(), 3u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The mark is put back to waiting before the document is built again for comparison. The photo
    // on the device is by now the retaken one, so the second document matches only if the upload
    // carried the new bytes.
    sample::ExecSql(layout.dezDb, "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='0' WHERE F_CARID='" + ids[i] + "'");
    EXPECT_EQ(uploads[i].document, ExpectedDocument(layout, RecordKind::Car, ids[i])) << ids[i];
  }
}

// Two rows with one id must be treated as two records: an upload marks or deletes only the row it
// was given, and the next call takes the other one.
TEST_F(RecordUploadTest, RowsSharingAnIdGoUpOneByOne) {
  test::SimServers sim;
  const sample::DeviceLayout files(device.path());
  // A car row has 21 columns. Position 0 is the id, 5 comes out as "carNumber" in the document,
  // and 19 is the upload mark, which must be "0" for the row to count as waiting.
  std::vector<std::string> car(21);
  car[0] = Kinds()[0].id;
  car[5] = "second car";
  car[19] = "0";
  sample::InsertRow(files.dezDb, "T_DEZ_CJCAR", car);
  sample::InsertRow(files.checkDb, "T_CheckPerson", {"00000001", "second person"});

  for (const KindCase& k : {Kinds()[0], Kinds()[3]}) {
    const UploadOutcome first = Upload(k.kind, sim.soapServer(), k.id);
    ASSERT_TRUE(first.settled) << first.reason.ToString();
    // The marked car stays in its table, so both rows show. The uploaded check person is gone, so
    // only the second one is left.
    EXPECT_EQ(State(Device(), k.kind, k.id), IsCheckKind(k.kind) ? "waiting" : "uploaded 14,waiting");
    const UploadOutcome second = Upload(k.kind, sim.soapServer(), k.id);
    ASSERT_TRUE(second.settled) << second.reason.ToString();
    EXPECT_EQ(State(Device(), k.kind, k.id), IsCheckKind(k.kind) ? "gone" : "uploaded 14,uploaded 14");
  }
  const auto uploads = sim.uploads();
  ASSERT_EQ(uploads.size(), 4u);
  // The uploads arrive as car, car, check person, check person. The original row has to go first,
  // so "second" must be missing from the first document and present in the second and fourth.
  EXPECT_EQ(uploads[0].document.find("second"), std::string::npos);
  EXPECT_NE(uploads[1].document.find("\"carNumber\":\"second car\""), std::string::npos);
  EXPECT_NE(uploads[3].document.find("\"cardId\":\"second person\""), std::string::npos);
}

// Rows travel by their place: a place that now holds another record sends nothing.
TEST_F(RecordUploadTest, APlaceTakenByAnotherRecordIsNotSent) {
  test::SimServers sim;
  const sample::DeviceLayout files(device.path());
  sample::InsertRow(files.checkDb, "T_CheckPerson", {"00000009", "listed"});
  // The row is listed before it is replaced below, so its id and its rowid no longer belong
  // together when it is uploaded.
  const RecordRow listed = WaitingRow(Device(), RecordKind::CheckPerson, "00000009");
  sample::ExecSql(files.checkDb,
                  "DELETE FROM T_CheckPerson WHERE F_ID='00000009';"
                  "INSERT INTO T_CheckPerson (F_ID,F_CardId) VALUES ('00000010','newcomer');");
  // SQLite normally gives a new row the highest rowid plus one, so deleting the last row and
  // inserting another reuses its place. The test means nothing unless that happened, hence the
  // assertion.
  ASSERT_EQ(WaitingRow(Device(), RecordKind::CheckPerson, "00000010").rowid, listed.rowid);
  const UploadOutcome outcome =
      RecordUploader(Device(), RecordKind::CheckPerson, sim.soapServer(), "").Upload(listed);
  EXPECT_FALSE(outcome.sent);
  EXPECT_TRUE(sim.uploads().empty());
  EXPECT_EQ(State(Device(), RecordKind::CheckPerson, "00000010"), "waiting");
}

// A write-protected device, or one that turns read-only during a run: nothing is sent that
// could not be marked.
TEST(RecordUploadReadOnlyTest, NothingGoesUpThatCannotBeMarked) {
  test::ScopedSettings settings;
  EnsureDefaultSettings();
  test::TempDir device;
  test::ReadOnlyDevice readOnly(device.path());
  sample::SampleOptions options;
  options.cars = options.checkCars = 2;
  options.persons = options.articles = options.checkPersons = 0;
  sample::MakeSampleDevice(device.path(), options);
  test::SimServers sim;
  const DeviceLayout layout = MakeDeviceLayout(device.path());
  const std::string secondCar = "320100000001261215080002000002";
  RecordUploader cars(layout, RecordKind::Car, sim.soapServer(), "");
  // The first car goes up while the device can still be written, so this uploader is in the middle
  // of a run when the device turns read-only.
  ASSERT_TRUE(cars.Upload(WaitingRow(layout, RecordKind::Car, Kinds()[0].id)).settled);
  const RecordRow second = WaitingRow(layout, RecordKind::Car, secondCar);
  // Making a folder read-only may need rights the machine does not grant; the test is then skipped
  // instead of failing.
  if (!readOnly.MakeReadOnly()) GTEST_SKIP() << "no way to make a folder read-only here";

  // The running uploader discovers the change when it tries the mark, and reports that the mark
  // cannot be written. The new uploaders below report a device that is not writable.
  const UploadOutcome unmarked = cars.Upload(second);
  EXPECT_FALSE(unmarked.sent);
  EXPECT_FALSE(unmarked.settled);
  EXPECT_NE(test::ChineseText(unmarked.reason).find("无法写入标记"), std::string::npos) << unmarked.reason.ToString();
  EXPECT_EQ(State(layout, RecordKind::Car, secondCar), "waiting");

  // The car case needs the second car, because the first was already uploaded and has no waiting
  // row.
  for (const KindCase& k : {Kinds()[0], Kinds()[4]}) {
    const std::string id = k.kind == RecordKind::Car ? secondCar : k.id;
    const UploadOutcome refused =
        RecordUploader(layout, k.kind, sim.soapServer(), "").Upload(WaitingRow(layout, k.kind, id));
    EXPECT_FALSE(refused.sent);
    EXPECT_NE(test::ChineseText(refused.reason).find("不可写"), std::string::npos) << refused.reason.ToString();
  }
  EXPECT_EQ(sim.uploads().size(), 1u);
}

// A device that cannot take the mark is found before the record leaves: nothing reaches the
// server, the record stays waiting, and the reason says so.
TEST(RecordUploadUnmarkableTest, NothingIsSentThatCouldNotBeMarked) {
  // Each case spoils the device in its own way and names the beginning of the reason expected;
  // anything after that beginning may vary.
  const struct {
    const char* name;
    const char* reason;
    // Spoils the device; false when that cannot be done on this machine.
    std::function<bool(const sample::DeviceLayout&, test::ReadOnlyDevice&)> spoil;
  } cases[] = {
      {"a trigger aborts the update", "设备数据库无法写入标记，未上传",
       [](const sample::DeviceLayout& files, test::ReadOnlyDevice&) {
         sample::ExecSql(files.dezDb,
                         "CREATE TRIGGER no BEFORE UPDATE ON T_DEZ_CJCAR "
                         "BEGIN SELECT RAISE(ABORT,'locked by the handheld'); END");
         return true;
       }},
      {"a trigger marks every other waiting row", "设备数据库拒绝了标记，未上传",
       [](const sample::DeviceLayout& files, test::ReadOnlyDevice&) {
         // Marking the first car would succeed here but also flip the second to '1', so a record
         // never sent would look uploaded. The mark is refused for that, with a reason of its own.
         sample::ExecSql(files.dezDb,
                         "CREATE TRIGGER everyone AFTER UPDATE OF F_ISUPLOAD ON T_DEZ_CJCAR BEGIN "
                         "UPDATE T_DEZ_CJCAR SET F_ISUPLOAD='1' WHERE F_ISUPLOAD='0'; END");
         return true;
       }},
      {"the journal file is a dangling link", "设备数据库无法写入标记，未上传",
       [](const sample::DeviceLayout& files, test::ReadOnlyDevice&) {
         // SQLite keeps its rollback journal beside the database under this name and creates it
         // before changing a page. Through a link into a folder that does not exist it cannot be
         // created, though reading still works.
         return ::symlink("/nonexistent-folder/journal", (files.dezDb + "-journal").c_str()) == 0;
       }},
      {"the medium is full", "设备数据库无法写入标记，未上传",
       [](const sample::DeviceLayout&, test::ReadOnlyDevice& medium) { return medium.FillUp(); }},
  };
  for (const auto& c : cases) {
    test::ScopedSettings settings;
    EnsureDefaultSettings();
    test::TempDir device;
    test::ReadOnlyDevice medium(device.path());
    sample::SampleOptions options;
    // The second car is there to show damage to other rows: the trigger that marks every waiting
    // row needs one to hit.
    options.cars = 2;
    options.persons = options.articles = options.checkPersons = options.checkCars = 0;
    options.photoBytes = 100;
    sample::MakeSampleDevice(device.path(), options);
    const sample::DeviceLayout files(device.path());
    const DeviceLayout layout = MakeDeviceLayout(device.path());
    // Looked up before the device is spoiled, as a listing made earlier in a run would be.
    const RecordRow first = WaitingRow(layout, RecordKind::Car, Kinds()[0].id);
    if (!c.spoil(files, medium)) {
      std::cout << "skipped here: " << c.name << "\n";
      continue;
    }
    test::SimServers sim;
    const UploadOutcome outcome =
        RecordUploader(layout, RecordKind::Car, sim.soapServer(), "").Upload(first);
    EXPECT_FALSE(outcome.sent) << c.name;
    // Searching backwards from position 0 finds the text only at the very start, so this is a test
    // for a prefix.
    EXPECT_EQ(test::ChineseText(outcome.reason).rfind(c.reason, 0), 0u) << c.name << ": " << outcome.reason.ToString();
    EXPECT_TRUE(sim.uploads().empty()) << c.name;
    // Both rows must still be waiting, which shows that a mark tried out before sending leaves
    // nothing behind.
    EXPECT_EQ(State(layout, RecordKind::Car, Kinds()[0].id), "waiting") << c.name;
    EXPECT_EQ(State(layout, RecordKind::Car, "320100000001261215080002000002"), "waiting") << c.name;
  }
}

// The server's "0" came, but the mark could not be committed (another program reads the
// database past the busy time-out, as a run killed at that moment leaves it): the journal knows
// the record was accepted, and the next run marks it without sending it a second time.
TEST_F(RecordUploadTest, AnAcceptedRecordIsSettledByTheNextRunWithoutASecondSend) {
  test::SimServers sim;
  const std::string journal = device.File("journal.jsonl");
  const RecordRow car = WaitingRow(Device(), RecordKind::Car, Kinds()[0].id);
  {
    // No call here appends to the journal, so what the next run finds there was written by the
    // uploader itself. The inner block ends this uploader before the next one starts.
    RecordUploader uploader(Device(), RecordKind::Car, sim.soapServer(), journal);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(Device().dezDb.c_str(), &reader), SQLITE_OK);
    sqlite3_stmt* held = nullptr;
    // A read in progress holds the shared lock until it is finalised.
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT * FROM T_DEZ_CJCAR", -1, &held, nullptr), SQLITE_OK);
    // Stepping once and stopping leaves the read open. The uploader can still read and start its
    // change, but the commit needs the database to itself and runs into the time-out.
    ASSERT_EQ(sqlite3_step(held), SQLITE_ROW);
    const UploadOutcome unmarked = uploader.Upload(car);
    // The statement is finalised first, because SQLite refuses to close a connection that still
    // has one open.
    sqlite3_finalize(held);
    sqlite3_close(reader);
    EXPECT_EQ(unmarked.answer, "0");
    EXPECT_FALSE(unmarked.settled);
    EXPECT_NE(test::ChineseText(unmarked.reason).find("已上传到服务器"), std::string::npos) << unmarked.reason.ToString();
  }
  ASSERT_EQ(sim.uploads().size(), 1u);
  EXPECT_EQ(State(Device(), RecordKind::Car, Kinds()[0].id), "waiting");

  // The same row is handed over again: it is still waiting at its old place, and only the journal
  // tells that the server has it.
  const UploadOutcome settled =
      RecordUploader(Device(), RecordKind::Car, sim.soapServer(), journal).Upload(car);
  EXPECT_TRUE(settled.settled) << settled.reason.ToString();
  EXPECT_TRUE(settled.fromJournal);
  EXPECT_FALSE(settled.sent);
  EXPECT_EQ(sim.uploads().size(), 1u);
  EXPECT_EQ(State(Device(), RecordKind::Car, Kinds()[0].id), "uploaded 14");

  // A record that changed since it was accepted is a new record: it goes up.
  const RecordRow person = WaitingRow(Device(), RecordKind::Person, Kinds()[1].id);
  const auto upload = [&](const std::string& server) {
    const UploadOutcome outcome =
        RecordUploader(Device(), RecordKind::Person, server, journal).Upload(person);
    EXPECT_TRUE(AppendToUploadJournal(journal, RecordKind::Person, outcome).ok());  // as the job does
    return outcome;
  };
  ASSERT_TRUE(upload(sim.soapServer()).settled);
  // The device holds one person, so the statement needs no condition. The changed name is what
  // keeps the journal entry from matching.
  sample::ExecSql(Device().dezDb, "UPDATE T_DEZ_CJPERSON SET F_ISUPLOAD='0', F_NAME='changed'");
  const UploadOutcome changed = upload(sim.soapServer());
  EXPECT_TRUE(changed.sent);
  EXPECT_FALSE(changed.fromJournal);
  // The three are the car, the person and the changed person.
  EXPECT_EQ(sim.uploads().size(), 3u);

  // Settled once, the very same record waiting again (a database put back from a copy made
  // before its mark) is settled without a second send; what one service accepted is no news to
  // another.
  sample::ExecSql(Device().dezDb, "UPDATE T_DEZ_CJPERSON SET F_ISUPLOAD='0'");
  const UploadOutcome restored = upload(sim.soapServer());
  EXPECT_FALSE(restored.sent);
  EXPECT_TRUE(restored.settled) << restored.reason.ToString();
  EXPECT_TRUE(restored.fromJournal);
  // This tells a record settled in an earlier run from one that was accepted but left unmarked, as
  // the car was above.
  EXPECT_TRUE(restored.settledBefore);
  EXPECT_EQ(restored.acceptedAt.size(), 19u) << restored.acceptedAt;
  // A second server has an address of its own, so the entries written for the first do not apply
  // to it, although the journal file is the same.
  test::SimServers other;
  sample::ExecSql(Device().dezDb, "UPDATE T_DEZ_CJPERSON SET F_ISUPLOAD='0'");
  EXPECT_TRUE(upload(other.soapServer()).sent);
  EXPECT_EQ(sim.uploads().size(), 3u);
  EXPECT_EQ(other.uploads().size(), 1u);
}

// Leading blanks in the line are kept and the line end arrives as a plain newline. An unusable
// server gives an empty text, not an error.
TEST(ServiceCallsTest, ServiceInfoLine) {
  test::SimServers sim({}, "  025-84420000 转 8\r\n");
  EXPECT_EQ(FetchServiceInfo(sim.soapServer()), "  025-84420000 转 8\n");
  EXPECT_EQ(FetchServiceInfo(":"), "");
  EXPECT_EQ(ServiceEndpoint("10.0.0.1"), "http://10.0.0.1/DEZServiceEx.asmx");
}

}  // namespace
}  // namespace tavrel
