#include "upload/upload_jobs.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "sample_device.h"
#include "support/alert_recorder.h"
#include "support/fake_upload_dialog.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

using Reports = std::vector<std::string>;
using test::FakeUploadDialog;

class UploadJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDefaultSettings();
    sample::CreateDeviceSkeleton(device.path(), "15", "IMEI-1");
    // Listed by F_OPETIME as A, B, C.
    for (const auto& [id, opetime] : {std::pair{"B", "2"}, {"C", "3"}, {"A", "1"}}) {
      std::vector<std::string> row(21);
      row[0] = id;
      row[14] = "20130405090703";  // F_INPUTTIME
      row[16] = opetime;
      row[19] = "0";
      sample::InsertRow(layout.dezDb, "T_DEZ_CJCAR", row);
    }
  }
  std::vector<std::string> Ids(const FakeUploadDialog& dialog) {
    std::vector<std::string> ids;
    for (const auto& row : dialog.rows) ids.push_back(row[0]);
    return ids;
  }
  std::vector<std::string> Waiting() {
    FakeUploadDialog dialog(device.path(), RecordKind::Car);
    PendingQueryJob(&dialog);
    return Ids(dialog);
  }

  test::ScopedSettings settings;
  test::TempDir device;
  sample::DeviceLayout layout{device.path()};
};

TEST_F(UploadJobsTest, QueryPutsEveryRowOnTop) {
  FakeUploadDialog dialog(device.path(), RecordKind::Car);
  PendingQueryJob(&dialog);
  EXPECT_EQ(dialog.reports, (Reports{"Q1", "Q0"}));
  EXPECT_EQ(Ids(dialog), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(dialog.countText, "共 3 条未上传车辆信息");
  ASSERT_EQ(dialog.rows[0].size(), 11u);
  EXPECT_EQ(dialog.rows[0][10], "2013-04-05 09:07:03");
}

TEST_F(UploadJobsTest, AllAcceptedInListOrder) {
  test::SimServers sim;
  sim.UseInSettings();
  FakeUploadDialog dialog(device.path(), RecordKind::Car);
  PendingQueryJob(&dialog);
  UploadJob(&dialog);
  EXPECT_EQ(dialog.reports, (Reports{"Q1", "Q0", "U1,0", "U3,1", "U3,2", "U3,3", "U0,3"}));
  const auto uploads = sim.uploads();
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_NE(uploads[0].document.find("\"carId\":\"C\""), std::string::npos);
  EXPECT_NE(uploads[2].document.find("\"carId\":\"A\""), std::string::npos);
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(UploadJobsTest, StopsAtTheFirstRefusal) {
  test::SimServers sim({"0", "1", "0"});
  sim.UseInSettings();
  FakeUploadDialog dialog(device.path(), RecordKind::Car);
  PendingQueryJob(&dialog);
  UploadJob(&dialog);
  EXPECT_EQ(dialog.reports, (Reports{"Q1", "Q0", "U1,0", "U3,1", "U0,-9"}));
  EXPECT_EQ(sim.uploads().size(), 2u);
  EXPECT_EQ(Waiting(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(UploadJobsTest, UnreachableServerStopsAtTheFirstRecord) {
  SetUploadIp("127.0.0.1");
  SetUploadPort("1");
  FakeUploadDialog dialog(device.path(), RecordKind::Car);
  PendingQueryJob(&dialog);
  UploadJob(&dialog);
  EXPECT_EQ(dialog.reports, (Reports{"Q1", "Q0", "U1,0", "U0,-9"}));
  EXPECT_EQ(Waiting().size(), 3u);
}

TEST_F(UploadJobsTest, EmptyListSendsNothing) {
  test::SimServers sim;
  sim.UseInSettings();
  FakeUploadDialog dialog(device.path(), RecordKind::CheckCar);
  PendingQueryJob(&dialog);
  UploadJob(&dialog);
  EXPECT_EQ(dialog.reports, (Reports{"Q1", "Q0", "U1,0", "U2,0"}));
  EXPECT_EQ(dialog.countText, "共 0 条未上传车辆核查记录");
  EXPECT_TRUE(sim.uploads().empty());
}

TEST_F(UploadJobsTest, MissingCheckDatabaseIsNotCreated) {
  std::filesystem::remove(layout.checkDb);
  test::AlertRecorder alerts;
  FakeUploadDialog dialog(device.path(), RecordKind::CheckPerson);
  PendingQueryJob(&dialog);
  EXPECT_EQ(dialog.reports, (Reports{"Q1", "Q-1"}));
  EXPECT_FALSE(test::PathExists(layout.checkDb));
  EXPECT_TRUE(alerts.alerts().empty());

  // A table that is missing from an existing database gives the misuse box and an empty list.
  sample::ExecSql(layout.checkDb, "CREATE TABLE other (x TEXT)");
  FakeUploadDialog again(device.path(), RecordKind::CheckPerson);
  PendingQueryJob(&again);
  EXPECT_EQ(again.reports, (Reports{"Q1", "Q0"}));
  EXPECT_EQ(again.countText, "共 0 条未上传人员核查记录");
  EXPECT_EQ(alerts.alerts().size(), 1u);
}

TEST(DisplayRowTest, DateColumnsPerKind) {
  auto row = [](std::size_t n, std::size_t at, const std::string& value) {
    std::vector<std::string> columns(n, "x");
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
