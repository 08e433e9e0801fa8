/*
 * Checks how the outcome of a sync run is condensed into a few headlines, one per cause and not
 * one per kind or list. Each case starts from a run in which everything succeeded, alters the
 * parts that went wrong, and passes the result on with the circumstances: the server addresses,
 * whether the device is gone and whether lists ran. The expected sentences hold counts and names,
 * so they depend on the number and order of the kinds and lists in SyncResult.
 */
#include "sync_report.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "language.h"

namespace tavrel {
namespace {

const Translate& Chinese() {
  static const Translate tr = TranslateWith(Catalogue::Of(Language::kChinese));
  return tr;
}

// The address sits in the cause, not in the outer status, so the report has to look inside to find
// which server refused.
Status Unreachable() {
  return Status(StatusCode::kCallIncomplete)
      .Because(Status(StatusCode::kConnectionRefused).WithHost("127.0.0.1:8001"));
}

// A run in which every kind went up and every list came down, then `spoil` made it otherwise.
SyncResult ARun(const std::function<void(SyncResult&)>& spoil) {
  SyncResult result;
  for (KindSyncResult& kind : result.kinds) {
    kind.waiting = 2;
    kind.uploaded = 2;
  }
  for (ListSyncResult& list : result.lists) list.end = BlacklistProgress::kSucceeded;
  // Runs last, so its changes override the successful values set above.
  spoil(result);
  return result;
}

// One sentence per cause, whatever the number of kinds and lists it stopped.
TEST(SyncReportTest, OneHeadlinePerCause) {
  const struct {
    const char* what;
    std::function<void(SyncResult&)> spoil;
    bool deviceGone;
    std::string downloadServer;
    std::vector<std::string> headlines;
  } cases[] = {
      {"all well", [](SyncResult&) {}, false, "127.0.0.1:8007", {}},
      {"the server down",
       [](SyncResult& r) {
         // Kinds and lists fail with different codes and ports, yet one sentence covers them: both
         // servers are on host 127.0.0.1. It names the upload server and counts 5 kinds and 8
         // lists.
         for (KindSyncResult& kind : r.kinds) {
           kind.uploaded = 0;
           kind.why = Unreachable();
         }
         for (ListSyncResult& list : r.lists) {
           list.end = BlacklistProgress::kDownloadFailed;
           list.why = Status(StatusCode::kNoConnection)
                          .WithHost("http://127.0.0.1:8007/20261218/%E9%BB%91%E5%90%8D%E5%8D%95/Drug.txt");
         }
       },
       false, "127.0.0.1:8007",
       {"无法连接上传服务器 127.0.0.1:8001：5 类记录未上传，8 个黑名单未更新。请检查网络连接或系统设置中的服务器地址。"}},
      {"two servers, one down",
       [](SyncResult& r) {
         // Here the host differs from the upload server's and no kind failed, so the sentence
         // names the blacklist server. The address shown is host and port, without the path of the
         // URL.
         for (ListSyncResult& list : r.lists) {
           list.end = BlacklistProgress::kDownloadFailed;
           list.why = Status(StatusCode::kConnectTimedOut).WithHost("http://127.0.0.9:8007/x");
         }
       },
       false, "127.0.0.9:8007",
       {"无法连接黑名单服务器 127.0.0.9:8007：8 个黑名单未更新。请检查网络连接或系统设置中的服务器地址。"}},
      {"the device gone, a record accepted but not marked",
       [](SyncResult& r) {
         // One of two records went up but could not be marked, so it is counted as a record. This
         // kind is not among the "4 类" said to be incomplete; those are the kinds changed in the
         // loop below, which starts at 1 for that reason.
         r.kinds[0].uploaded = 1;
         r.kinds[0].why = Status(StatusCode::kSentNotMarked)
                              .Because(Status(StatusCode::kDatabaseChangeFailed).WithSqlite(10));
         for (std::size_t k = 1; k < r.kinds.size(); ++k) {
           r.kinds[k].uploaded = 0;
           r.kinds[k].why = Status(StatusCode::kDatabaseUnopenable).WithPath("/media/x/dez.db3");
         }
         for (ListSyncResult& list : r.lists) {
           list.end = BlacklistProgress::kUpdateFailed;
           list.why = Status(StatusCode::kDeviceFolderGone).WithPath("/media/x/lists/");
         }
       },
       true, "127.0.0.1:8007",
       {"设备已拔出：1 条记录已被服务器接收但未在设备上标记，下次插入设备时会自动补记，不会重复上传；"
        "4 类记录未上传完，8 个黑名单未更新，请重新插入设备后再同步。"}},
      {"the device gone after the records",
       [](SyncResult& r) {
         // The other kinds and the lists stay successful, so the sentence ends after the unmarked
         // record and does not ask for the device to be plugged in again.
         r.kinds[0].why = Status(StatusCode::kSentNotMarked);
         r.kinds[0].uploaded = 1;
       },
       true, "127.0.0.1:8007",
       {"设备已拔出：1 条记录已被服务器接收但未在设备上标记，下次插入设备时会自动补记，不会重复上传。"}},
      {"a refusal, two lists not there today and a full device",
       [](SyncResult& r) {
         r.kinds[1].uploaded = 1;
         r.kinds[1].stoppedAt = "P2";
         r.kinds[1].why = Status(StatusCode::kServerRefused).WithAnswer("-3");
         // Both lists share the 404, so one headline names the two. The full device hit list 0,
         // yet its sentence comes after theirs: headlines do not simply follow the order of the
         // lists.
         for (int i : {5, 6}) {
           r.lists[static_cast<std::size_t>(i)].end = BlacklistProgress::kDownloadFailed;
           r.lists[static_cast<std::size_t>(i)].why = Status(StatusCode::kHttpStatus).WithHttp(404);
         }
         r.lists[0].end = BlacklistProgress::kUpdateFailed;
         r.lists[0].why = Status(StatusCode::kDeviceFull).WithNumber(9000).WithLimit(4000);
       },
       false, "127.0.0.1:8007",
       {"服务器未接受人员信息记录 P2（返回 \"-3\"）：该类其后的记录未上传。请核对这条记录，或与服务器管理员联系。",
        "服务器上还没有今天的黑名单（吸毒人员库、重点上访库）：设备保留原有的名单，请稍后再同步。",
        "设备空间不足，在逃人员库 未更新（设备保留原有的名单）：请清理设备上的空间后再同步。"}},
      {"one reason of several parts, said once",
       [](SyncResult& r) {
         // A short download has no longer advice of its own: the list names are joined and the
         // reason is given once after them.
         for (int i : {2, 3}) {
           r.lists[static_cast<std::size_t>(i)].end = BlacklistProgress::kDownloadFailed;
           r.lists[static_cast<std::size_t>(i)].why = Status(StatusCode::kDownloadShort);
         }
       },
       false, "127.0.0.1:8007", {"被盗抢车辆、布控车辆库：下载的内容不完整"}},
  };
  for (const auto& c : cases) {
    SyncCircumstances circumstances;
    circumstances.uploadServer = "127.0.0.1:8001";
    circumstances.downloadServer = c.downloadServer;
    circumstances.deviceGone = c.deviceGone;
    const SyncReport report = MakeSyncReport(ARun(c.spoil), circumstances, Chinese());
    // Must stop the test on a mismatch, as the loop below indexes both vectors by the same count.
    ASSERT_EQ(report.headlines.size(), c.headlines.size()) << c.what;
    for (std::size_t i = 0; i < c.headlines.size(); ++i) {
      EXPECT_EQ(report.headlines[i], c.headlines[i]) << c.what;
    }
    // Details exist exactly when there is a headline: a run that went well reports nothing at all.
    EXPECT_EQ(report.details.empty(), c.headlines.empty()) << c.what;
  }
}

// A stop is the stop of what ran: a sync, or an upload of records alone.
TEST(SyncReportTest, AStopNamesWhatWasStopped) {
  // One result serves both calls, so the wording can differ only through `listsRun`. The untouched
  // `sync` circumstances speak of a sync; clearing the flag makes it an upload.
  const SyncResult result = ARun([](SyncResult& r) { r.kinds[0].why = Status(StatusCode::kStopped); });
  SyncCircumstances sync, upload;
  upload.listsRun = false;
  EXPECT_EQ(MakeSyncReport(result, sync, Chinese()).headlines,
            std::vector<std::string>{"同步已停止"});
  EXPECT_EQ(MakeSyncReport(result, upload, Chinese()).headlines,
            std::vector<std::string>{"上传已停止"});
}

// A URL is shown as people read it.
TEST(SyncReportTest, AnAddressIsShownDecoded) {
  // The three escapes %E9%BB%91 are the UTF-8 bytes of one character, 黑, so decoding has to join
  // bytes before the text is readable.
  SyncResult result = ARun([](SyncResult& r) {
    r.lists[0].end = BlacklistProgress::kDownloadFailed;
    r.lists[0].why = Status(StatusCode::kRedirectToOtherHost)
                         .WithHost("http://127.0.0.1:8007/20261218/%E9%BB%91%E5%90%8D%E5%8D%95/x.txt");
  });
  const SyncReport report = MakeSyncReport(result, {}, Chinese());
  ASSERT_EQ(report.headlines.size(), 1u);
  EXPECT_NE(report.headlines[0].find("/20261218/黑名单/x.txt"), std::string::npos) << report.headlines[0];
}

}  // namespace
}  // namespace tavrel
