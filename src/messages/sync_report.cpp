/*
 * Condenses the outcome of a sync into a line of figures, a detail line for each unfinished record
 * kind or blacklist, and headlines that say what to do. MakeSyncReport first counts, then puts
 * each unfinished kind and list into the first group that fits its Status, and writes the
 * headlines only after that, so that kinds and lists that failed for the same reason can share
 * one. The helpers before it either classify a Status or word the headline of one group.
 */
#include "sync_report.h"

#include <array>
#include <map>

#include "job_texts.h"
#include "status_text.h"

namespace tavrel {

namespace {

constexpr const char* kContext = "Sync";

// Indexed like the lists of a SyncResult. The assert below compares the count, not the order, so a
// reordering of the lists has to be repeated here by hand.
constexpr std::array<const char*, 8> kListTexts = {
    QT_TRANSLATE_NOOP("Sync", "在逃人员库"), QT_TRANSLATE_NOOP("Sync", "布控人员库"),
    QT_TRANSLATE_NOOP("Sync", "被盗抢车辆"), QT_TRANSLATE_NOOP("Sync", "布控车辆库"),
    QT_TRANSLATE_NOOP("Sync", "查缉堵截库"), QT_TRANSLATE_NOOP("Sync", "吸毒人员库"),
    QT_TRANSLATE_NOOP("Sync", "重点上访库"), QT_TRANSLATE_NOOP("Sync", "重点人员库"),
};
static_assert(kListTexts.size() == kBlacklists.size());

// Whether `status`, or any cause under it, says `code`.
bool Says(const Status& status, StatusCode code) {
  for (const Status* s = &status; s; s = s->cause()) {
    if (s->code() == code) return true;
  }
  return false;
}

// Whether no connection was made, at whatever depth the status says so: kCallIncomplete with
// kNoConnection as its cause counts. A timeout while sending or waiting for the answer does not.
bool Unreachable(const Status& status) {
  for (StatusCode code : {StatusCode::kConnectionRefused, StatusCode::kNoConnection,
                          StatusCode::kConnectTimedOut, StatusCode::kAddressUnresolved,
                          StatusCode::kNoServerAddress}) {
    if (Says(status, code)) return true;
  }
  return false;
}


// For a list, MakeSyncReport takes a 404 to mean that today's file is not there yet; other HTTP
// statuses do not count.
bool NotOnTheServer(const Status& status) {
  return status.code() == StatusCode::kHttpStatus && status.http() == 404;
}

bool Refused(const Status& status) {
  return status.code() == StatusCode::kServerRefused ||
         status.code() == StatusCode::kServerRefusedEmpty;
}

// The server has the record but the device does not show it. With the device gone, this is counted
// apart from uploads that did not finish, since nothing needs sending again.
bool SentNotSettled(const Status& status) {
  return status.code() == StatusCode::kSentNotMarked ||
         status.code() == StatusCode::kSentNotDeleted;
}

// Names joined as a list: "A、B、C" (", " in English).
std::string Joined(const std::vector<std::string>& names, const Translate& tr) {
  // Translated like any other text, because the separator differs between languages.
  const std::string separator = tr(kContext, QT_TRANSLATE_NOOP("Sync", "、"));
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

std::string Count(std::size_t n) { return std::to_string(n); }

// One sentence when both servers are on the same host, else one line for each server that was not
// reached. The caller makes sure that at least one count is above zero.
std::string UnreachableHeadline(const SyncCircumstances& c, std::size_t kinds, std::size_t lists,
                                const Translate& tr) {
  const std::string upload = ShownValue(c.uploadServer);
  const std::string download = ShownValue(c.downloadServer);
  // Cut at the last colon, so that ports do not matter: "server:80" and "server:8080" are the same
  // host. Without a colon, rfind gives npos and substr keeps the whole text.
  const auto host = [](const std::string& server) { return server.substr(0, server.rfind(':')); };
  if (kinds > 0 && lists > 0 && host(c.uploadServer) == host(c.downloadServer)) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "无法连接上传服务器 %1：%2 类记录未上传，%3 个黑名单未更新。请检查网络连接或系统设置中的服务器地址。")),
                {upload, Count(kinds), Count(lists)});
  }
  std::string text;
  if (kinds > 0) {
    text = Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "无法连接上传服务器 %1：%2 类记录未上传。请检查网络连接或系统设置中的服务器地址。")),
                {upload, Count(kinds)});
  }
  if (lists > 0) {
    if (!text.empty()) text += "\n";
    text += Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "无法连接黑名单服务器 %1：%2 个黑名单未更新。请检查网络连接或系统设置中的服务器地址。")),
                 {download, Count(lists)});
  }
  return text;
}

// Words three cases: records still to be marked, unfinished work, or both. The caller makes sure
// that one count is above zero, so the last sentence has something to put in %1.
std::string DeviceGoneHeadline(std::size_t sentNotSettled, std::size_t kinds, std::size_t lists,
                               const Translate& tr) {
  std::vector<std::string> left;
  if (kinds > 0) {
    left.push_back(Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "%1 类记录未上传完")), {Count(kinds)}));
  }
  if (lists > 0) {
    left.push_back(Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "%1 个黑名单未更新")), {Count(lists)}));
  }
  // The unfinished work as one phrase: empty, a single part, or both parts joined by a translated
  // text.
  const std::string rest = left.empty() ? std::string()
                                        : left.size() == 1 ? left[0]
                                                           : Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "%1，%2")), {left[0], left[1]});
  if (sentNotSettled > 0 && rest.empty()) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "设备已拔出：%1 条记录已被服务器接收但未在设备上标记，下次插入设备时会自动补记，不会重复上传。")),
                {Count(sentNotSettled)});
  }
  if (sentNotSettled > 0) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "设备已拔出：%1 条记录已被服务器接收但未在设备上标记，下次插入设备时会自动补记，不会重复上传；%2，请重新插入设备后再同步。")),
                {Count(sentNotSettled), rest});
  }
  return Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "设备已拔出：%1。请重新插入设备后再同步。")), {rest});
}

}  // namespace

std::string ListText(int index, const Translate& tr) {
  if (index < 0 || index >= static_cast<int>(kListTexts.size())) return {};
  return tr(kContext, kListTexts[static_cast<std::size_t>(index)]);
}

// Looks at the outermost code only, unlike Says: a stop that is merely the cause of another fault
// does not count.
bool IsStop(const Status& status) {
  switch (status.code()) {
    case StatusCode::kStopped:
    case StatusCode::kStoppedNothingSent:
    case StatusCode::kStoppedAfterMarked:
    case StatusCode::kStoppedAfterDeleted:
      return true;
    default:
      return false;
  }
}

SyncReport MakeSyncReport(const SyncResult& result, const SyncCircumstances& c,
                          const Translate& tr) {
  SyncReport report;
  int uploaded = 0, unfinished = 0, updated = 0;
  for (const KindSyncResult& kind : result.kinds) {
    uploaded += kind.uploaded;
    // Three different units: uploaded counts records, unfinished counts kinds, updated counts
    // lists.
    unfinished += kind.why.ok() ? 0 : 1;
  }
  for (const ListSyncResult& list : result.lists) {
    updated += list.end == BlacklistProgress::kSucceeded ? 1 : 0;
  }
  const std::string lists = Count(kBlacklists.size());
  if (!c.listsRun) {
    report.figures = unfinished == 0
                         ? Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "已上传 %1 条")),
                                {std::to_string(uploaded)})
                         : Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "已上传 %1 条，%2 类未完成")),
                                {std::to_string(uploaded), std::to_string(unfinished)});
  } else {
    report.figures =
        unfinished == 0
            ? Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "已上传 %1 条；黑名单 %2/%3 已更新")),
                   {std::to_string(uploaded), std::to_string(updated), lists})
            : Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "已上传 %1 条，%2 类未完成；黑名单 %3/%4 已更新")),
                   {std::to_string(uploaded), std::to_string(unfinished), std::to_string(updated),
                    lists});
  }

  std::size_t unreachableKinds = 0, unreachableLists = 0;
  std::size_t goneKinds = 0, goneLists = 0, sentNotSettled = 0;
  bool stopped = false;
  std::vector<std::string> notToday, full;
  std::vector<std::string> refusals;
  std::map<std::string, std::vector<std::string>> others;  // reason → what it stopped
  std::vector<std::string> othersInOrder;
  // Groups by the finished sentence, so that two statuses that read alike share a headline. The
  // map sorts by its keys; othersInOrder keeps the order in which the reasons first came up.
  const auto other = [&](const std::string& name, const Status& why) {
    const std::string reason = StatusText(why, tr);
    if (!others.count(reason)) othersInOrder.push_back(reason);
    others[reason].push_back(name);
  };
  for (int k = 0; k < kRecordKindCount; ++k) {
    const KindSyncResult& kind = result.kinds[static_cast<std::size_t>(k)];
    if (kind.why.ok()) continue;
    const std::string name = KindText(k, tr);
    report.details.push_back(
        Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "%1：%2")), {name, StatusText(kind.why, tr)}));
    // The first test that fits decides. A stop, a lost connection and a refusal come before
    // deviceGone, so that an unplugged device does not hide them; what is left is then put down to
    // the device.
    if (IsStop(kind.why)) {
      stopped = true;
    } else if (Unreachable(kind.why)) {
      ++unreachableKinds;
    } else if (Refused(kind.why)) {
      // Not grouped like the rest, because each refusal names the record the kind stopped at.
      refusals.push_back(
          kind.why.code() == StatusCode::kServerRefusedEmpty
              ? Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "服务器未接受%1记录 %2（返回空结果）：该类其后的记录未上传。请核对这条记录，或与服务器管理员联系。")),
                     {name, ShownValue(kind.stoppedAt)})
              : Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "服务器未接受%1记录 %2（返回 \"%3\"）：该类其后的记录未上传。请核对这条记录，或与服务器管理员联系。")),
                     {name, ShownValue(kind.stoppedAt), ShownValue(kind.why.answer())}));
    } else if (c.deviceGone) {
      if (SentNotSettled(kind.why)) {
        ++sentNotSettled;
      } else {
        ++goneKinds;
      }
    } else {
      other(name, kind.why);
    }
  }
  for (int i = 0; i < static_cast<int>(kBlacklists.size()); ++i) {
    const ListSyncResult& list = result.lists[static_cast<std::size_t>(i)];
    if (!c.listsRun || list.end == BlacklistProgress::kSucceeded) continue;
    const std::string name = ListText(i, tr);
    // A list that neither succeeded nor has a fault is reported as stopped, which also brings up
    // the stop headline.
    const Status why = list.why.ok() ? Status(StatusCode::kStopped) : list.why;
    report.details.push_back(
        Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "%1：%2")), {name, StatusText(why, tr)}));
    if (IsStop(why)) {
      stopped = true;
    } else if (Unreachable(why)) {
      ++unreachableLists;
    } else if (NotOnTheServer(why)) {
      // Lists have two groups of their own, this one and a full device, both tested before
      // deviceGone.
      notToday.push_back(name);
    } else if (Says(why, StatusCode::kDeviceFull)) {
      full.push_back(name);
    } else if (c.deviceGone) {
      ++goneLists;
    } else {
      other(name, why);
    }
  }

  // From here on the order is what the reader sees: a stop first, the ungrouped reasons last.
  if (stopped) {
    report.headlines.push_back(c.listsRun ? tr(kContext, QT_TRANSLATE_NOOP("Sync", "同步已停止"))
                                          : tr(kContext, QT_TRANSLATE_NOOP("Sync", "上传已停止")));
  }
  if (unreachableKinds + unreachableLists > 0) {
    report.headlines.push_back(UnreachableHeadline(c, unreachableKinds, unreachableLists, tr));
  }
  if (goneKinds + goneLists + sentNotSettled > 0) {
    report.headlines.push_back(DeviceGoneHeadline(sentNotSettled, goneKinds, goneLists, tr));
  }
  for (const std::string& refusal : refusals) report.headlines.push_back(refusal);
  if (!notToday.empty()) {
    report.headlines.push_back(
        Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "服务器上还没有今天的黑名单（%1）：设备保留原有的名单，请稍后再同步。")),
             {Joined(notToday, tr)}));
  }
  if (!full.empty()) {
    report.headlines.push_back(
        Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "设备空间不足，%1 未更新（设备保留原有的名单）：请清理设备上的空间后再同步。")),
             {Joined(full, tr)}));
  }
  // Two lists cut short alike give one line: "布控车辆库、吸毒人员库：下载的内容不完整".
  for (const std::string& reason : othersInOrder) {
    report.headlines.push_back(Fill(tr(kContext, QT_TRANSLATE_NOOP("Sync", "%1：%2")),
                                    {Joined(others[reason], tr), reason}));
  }
  return report;
}

}  // namespace tavrel
