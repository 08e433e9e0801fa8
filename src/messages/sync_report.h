// What a sync (or an upload) run came to, as people read it: a line of figures, then one sentence
// per cause of whatever did not end well, saying what it hit and what to do, then the details,
// one line per kind and list. The desktop program and the command line say the same.
#pragma once

#include <string>
#include <vector>

#include "sync/sync_run.h"
#include "translate.h"

namespace tavrel {

struct SyncCircumstances {
  std::string uploadServer;    // "address:port" the records went to
  std::string downloadServer;  // "address:port" the lists came from
  bool listsRun = true;        // false for an upload of records alone
  // The device's root no longer holds its records database: taken out during the run.
  bool deviceGone = false;
};

struct SyncReport {
  std::string figures;                 // "已上传 13 条；黑名单 8/8 已更新"
  std::vector<std::string> headlines;  // one per cause; none when all ended well
  std::vector<std::string> details;    // "车辆信息：…" per kind and list that did not end well
};

// Whether `status` says the run was stopped, whatever it had done by then.
bool IsStop(const Status& status);

SyncReport MakeSyncReport(const SyncResult& result, const SyncCircumstances& circumstances,
                          const Translate& tr);

// "在逃人员库" … "重点人员库": the lists' names as people know them, by their index in kBlacklists.
std::string ListText(int index, const Translate& tr);

}  // namespace tavrel
