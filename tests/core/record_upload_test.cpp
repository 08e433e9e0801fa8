#include "upload/record_upload.h"

#include <gtest/gtest.h>

#include "config/device_paths.h"
#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "devicedb/sqlite_db.h"
#include "sample_device.h"
#include "service/service_calls.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "upload/payload_json.h"

namespace tavrel {
namespace {

struct KindCase {
  RecordKind kind;
  std::string id;
  std::string operation;
  std::string table, idColumn;
};

const std::vector<KindCase>& Kinds() {
  static const std::vector<KindCase> kinds = {
      {RecordKind::Car, "320100000001261215080001000001", "uploadCar", "T_DEZ_CJCAR", "F_CARID"},
      {RecordKind::Person, "320100000002261215080001000001", "uploadPerson", "T_DEZ_CJPERSON",
       "F_PERSONID"},
      {RecordKind::Article, "320100000003261215080001000001", "uploadArticle", "T_DEZ_CJARTICLE",
       "F_ARTICLEID"},
      {RecordKind::CheckPerson, "00000001", "uploadCheckPerson", "T_CheckPerson", "F_ID"},
      {RecordKind::CheckCar, "00000001", "uploadCheckCar", "T_CheckCar", "F_ID"},
  };
  return kinds;
}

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
  std::string DbPath(RecordKind kind) {
    return JoinDevicePath(device.path(), KindDatabaseSetting(kind));
  }
  std::string ExpectedDocument(RecordKind kind, const std::string& id) {
    const std::string db = DbPath(kind);
    switch (kind) {
      case RecordKind::Car: return BuildCarJson(LoadCarRecord(device.path(), db, id));
      case RecordKind::Person: return BuildPersonJson(LoadPersonRecord(device.path(), db, id));
      case RecordKind::Article: return BuildArticleJson(LoadArticleRecord(device.path(), db, id));
      case RecordKind::CheckPerson:
        return BuildCheckPersonJson(LoadCheckPersonRecord(device.path(), db, id));
      case RecordKind::CheckCar:
        return BuildCheckCarJson(LoadCheckCarRecord(device.path(), db, id));
    }
    return {};
  }
  // "waiting", "uploaded <time>" or "gone".
  std::string State(const KindCase& k) {
    CDbSQLite db;
    EXPECT_TRUE(db.Open(DbPath(k.kind)));
    const bool check = IsCheckKind(k.kind);
    CSqlStatement query(db, "SELECT " + std::string(check ? "F_ID,''" : "F_ISUPLOAD,F_UPLOADTIME") +
                                " FROM " + k.table + " WHERE " + k.idColumn + "=?");
    query.BindText(1, k.id);
    if (!query.NextRow()) return "gone";
    if (check || query.ColumnText(0) == "0") return "waiting";
    return "uploaded " + std::to_string(query.ColumnText(1).size());
  }

  test::ScopedSettings settings;
  test::TempDir device;
};

TEST_F(RecordUploadTest, AcceptedRecordsArriveWholeAndAreMarkedOrDeleted) {
  test::SimServers sim;
  for (const KindCase& k : Kinds()) {
    const std::string expected = ExpectedDocument(k.kind, k.id);
    ASSERT_EQ(State(k), "waiting");
    EXPECT_EQ(UploadRecord(k.kind, sim.soapServer(), device.path(), DbPath(k.kind), k.id), "0");
    EXPECT_EQ(State(k), IsCheckKind(k.kind) ? "gone" : "uploaded 14") << k.operation;

    const auto uploads = sim.uploads();
    ASSERT_FALSE(uploads.empty());
    const auto& got = uploads.back();
    EXPECT_EQ(got.operation, k.operation);
    EXPECT_EQ(got.document, expected) << k.operation;
    EXPECT_EQ(got.deviceId, "860000000000001");
    // The company identifier is the device's checkpoint identifier, whichever member carries it.
    EXPECT_EQ(got.companyId, "320100000001");
    const std::string member = IsCheckKind(k.kind) ? "checkPointId" : "companyId";
    EXPECT_NE(got.document.find("\"" + member + "\":\"320100000001\""), std::string::npos);
  }
}

TEST_F(RecordUploadTest, RefusalsAndFailuresLeaveTheDeviceUntouched) {
  const struct {
    std::string answer, result;
  } cases[] = {{"1", "1"}, {"-3", "-3"}, {"", ""}, {" 0", " 0"}, {"!nil", ""},
               {"!missing", ""}, {"!fault", "-9"}, {"!close", "-9"}};
  std::vector<std::string> answers;
  for (const auto& c : cases) answers.push_back(c.answer);
  test::SimServers sim(answers);
  const KindCase& car = Kinds()[0];
  const KindCase& checkCar = Kinds()[4];
  for (const auto& c : cases) {
    const KindCase& k = (&c - cases) % 2 ? checkCar : car;
    EXPECT_EQ(UploadRecord(k.kind, sim.soapServer(), device.path(), DbPath(k.kind), k.id),
              c.result)
        << c.answer;
    EXPECT_EQ(State(k), "waiting") << c.answer;
  }
}

TEST_F(RecordUploadTest, UnreachableServerGivesMinusNine) {
  std::string server;
  {
    test::SimServers gone;
    server = gone.soapServer();
  }
  EXPECT_EQ(UploadCarRecord(server, device.path(), DbPath(RecordKind::Car), Kinds()[0].id), "-9");
  EXPECT_EQ(UploadCheckPersonRecord(":", device.path(), DbPath(RecordKind::CheckPerson), "00000001"),
            "-9");
  EXPECT_EQ(State(Kinds()[0]), "waiting");
  EXPECT_EQ(State(Kinds()[3]), "waiting");
}

TEST_F(RecordUploadTest, MissingRecordIsStillSentWithEmptyFields) {
  test::SimServers sim;
  EXPECT_EQ(UploadCheckCarRecord(sim.soapServer(), device.path(), DbPath(RecordKind::CheckCar),
                                 "nobody"),
            "0");
  ASSERT_EQ(sim.uploads().size(), 1u);
  EXPECT_EQ(sim.uploads()[0].companyId, "");
  EXPECT_EQ(sim.uploads()[0].document, BuildCheckCarJson(CheckCarRecord{}));
  EXPECT_EQ(State(Kinds()[4]), "waiting");
}

TEST(ServiceCallsTest, ServiceInfoLine) {
  test::SimServers sim({}, "  025-84420000 转 8\r\n");
  EXPECT_EQ(FetchServiceInfo(sim.soapServer()), "  025-84420000 转 8\n");
  EXPECT_EQ(FetchServiceInfo(":"), "");
  EXPECT_EQ(ServiceEndpoint("10.0.0.1"), "http://10.0.0.1/DEZServiceEx.asmx");
}

}  // namespace
}  // namespace tavrel
