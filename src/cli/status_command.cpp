/*
 * Reports, device by device, how many records of each kind wait for upload and how current the
 * blacklist copies are, as text or as JSON. RunStatus settles which device roots to look at,
 * summarizes each against the same date and hands the summary to one of two printers. Both
 * printers trust a waiting count only while the Status beside it is ok, and otherwise give the
 * reason in its place. The exit status is worked out from those same Status values, apart from the
 * printing.
 */
#include "status_command.h"

#include <json/json.h>

#include <ctime>
#include <iostream>
#include <memory>

#include "cli_context.h"
#include "cli_words.h"
#include "config/date_text.h"
#include "config/device_label.h"
#include "config/settings.h"
#include "job_texts.h"
#include "status_text.h"
#include "sync/device_summary.h"
#include "terminal_text.h"
#include "util/text.h"
#include "upload/status_json.h"

namespace tavrel::cli {

const char* const kStatusUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] status [--device DIR] [--json]\n"
    "  显示设备上每类等待上传的记录数，以及每个黑名单在设备上的日期、大小和是否为今日的，\n"
    "  不改动设备；不写 --device 时显示插在这台电脑上的每一台手持设备。--json 为每台设备\n"
    "  输出一行 JSON 供监控脚本读取，键名在任何语言下都相同：\n"
    "  device、label、today、kinds（按 KIND：waiting、reason）、lists（按 NAME：present、\n"
    "  size、modified、today）；reason 为 null，或为原因的代码及其值（code、cause 等）和\n"
    "  text（原因的文字）。\n"
    "  退出状态：0 已得出结果；1 有设备的数据库都无法读取，或没有插着的手持设备；2 用法错误\n"
    "  或 --device 指的设备不可用。\n");

namespace {

// Local wall-clock time of `time` as strftime `format` writes it.
std::string LocalTimeText(std::chrono::system_clock::time_point time, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // Starts empty so that a time localtime_r cannot convert yields an empty string. The longest
  // result of the formats used here, such as "2024-05-01T10:20:30", takes 19 characters plus the
  // terminator.
  char text[32] = "";
  if (::localtime_r(&seconds, &local)) std::strftime(text, sizeof text, format, &local);
  return text;
}

// Room enough for any path or answer a reason carries, cut only against a runaway value.
constexpr std::size_t kLongestReasonValue = 4096;

// The reason as codes and values (the journal's form of a Status), with its sentence as "text".
Json::Value ReasonValue(const Status& why) {
  Json::Value reason;
  const std::string stored = StatusToJson(why, kLongestReasonValue);
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Only a JSON object can take the "text" member added below, so anything unparsable or of
  // another type is replaced by a new object that carries just the code name.
  if (!reader->parse(stored.data(), stored.data() + stored.size(), &reason, nullptr) ||
      !reason.isObject()) {
    reason = Json::Value(Json::objectValue);
    reason["code"] = StatusCodeName(why.code());
  }
  // Set last, so it is present on both paths and replaces a member of that name in the stored
  // form.
  reason["text"] = StatusText(why, Words());
  return reason;
}

void PrintJson(const std::string& root, const std::string& today, const DeviceSummary& summary) {
  Json::Value document(Json::objectValue);
  document["device"] = root;
  document["label"] = DeviceLabel(root);
  document["today"] = FormatCompactDateTime(today);
  Json::Value& kinds = document["kinds"] = Json::Value(Json::objectValue);
  for (int k = 0; k < kRecordKindCount; ++k) {
    const WaitingCount& waiting = summary.waiting[static_cast<std::size_t>(k)];
    Json::Value& kind = kinds[FactsOf(static_cast<RecordKind>(k)).name];
    // A count that could not be read is null, not 0, so a script can tell "nothing waiting" from
    // "unknown". One of the two members is null each time: 5 waiting records give waiting 5 and
    // reason null, a failed read gives waiting null and a reason object.
    kind["waiting"] = waiting.why.ok() ? Json::Value(waiting.count) : Json::Value();
    kind["reason"] = waiting.why.ok() ? Json::Value() : ReasonValue(waiting.why);
  }
  Json::Value& lists = document["lists"] = Json::Value(Json::objectValue);
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    const ListCopy& copy = summary.lists[i];
    Json::Value& list = lists[kBlacklists[i].name];
    list["present"] = copy.present;
    // For a list missing from the device, size and modified stay in the object as null, so the
    // keys are the same for each list.
    list["size"] = copy.present ? Json::Value(Json::UInt64{copy.size}) : Json::Value();
    list["modified"] = copy.present
                           ? Json::Value(LocalTimeText(copy.modified, "%Y-%m-%dT%H:%M:%S"))
                           : Json::Value();
    list["today"] = copy.today;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  // A folder name in the handheld's code page is no UTF-8: replaced, so the line stays JSON.
  const std::string utf8 = EncodeUtf8(DecodeUtf8(Json::writeString(writer, document)));
  std::cout << TerminalJson(utf8) << "\n";
}

void PrintText(const std::string& root, const DeviceSummary& summary) {
  std::cout << Say(QT_TRANSLATE_NOOP("tavrel-cli", "设备 %1（%2）"),
                   {TerminalText(DeviceLabel(root)), TerminalText(root)})
            << "\n";
  // The sum covers only the kinds whose count is known; the others are tallied in unread. Counts
  // of 3 and 2 with a third kind unreadable end as waiting 5 and unread 1.
  int waiting = 0, unread = 0;
  for (int k = 0; k < kRecordKindCount; ++k) {
    const WaitingCount& count = summary.waiting[static_cast<std::size_t>(k)];
    const std::string kind = KindText(k, Words());
    if (count.why.ok()) {
      waiting += count.count;
      std::cout << Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1：%2 条等待上传"),
                       {kind, std::to_string(count.count)});
    } else {
      ++unread;
      std::cout << Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1：无法得知等待上传的记录数：%2"),
                       {kind, TerminalText(StatusText(count.why, Words()))});
    }
    std::cout << "\n";
  }
  int todays = 0;
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    const ListCopy& copy = summary.lists[i];
    const std::string name = kBlacklists[i].name;
    if (!copy.present) {
      std::cout << Say(QT_TRANSLATE_NOOP("tavrel-cli", "黑名单 %1：设备上没有"), {name}) << "\n";
      // Skips the tally below, so a missing list never counts as today's, though it still counts
      // in the total of the closing line.
      continue;
    }
    todays += copy.today ? 1 : 0;
    // The order matters: the values fill %1, %2 and %3 of whichever sentence is chosen below.
    const std::vector<std::string> values = {
        name, LocalTimeText(copy.modified, "%Y-%m-%d %H:%M:%S"), std::to_string(copy.size)};
    std::cout << (copy.today
                      ? Say(QT_TRANSLATE_NOOP("tavrel-cli", "黑名单 %1：%2，%3 字节，今日"), values)
                      : Say(QT_TRANSLATE_NOOP("tavrel-cli", "黑名单 %1：%2，%3 字节，非今日"),
                            values))
              << "\n";
  }
  const std::string lists = std::to_string(kBlacklists.size());
  // With a kind unread the sum is only a lower bound, so the second sentence also says how many
  // kinds are unknown.
  std::cout << (unread == 0
                    ? Say(QT_TRANSLATE_NOOP("tavrel-cli", "共 %1 条等待上传；黑名单 %2/%3 为今日的"),
                          {std::to_string(waiting), std::to_string(todays), lists})
                    : Say(QT_TRANSLATE_NOOP("tavrel-cli",
                                            "共 %1 条等待上传，另有 %2 类无法得知；黑名单 %3/%4 为今日的"),
                          {std::to_string(waiting), std::to_string(unread), std::to_string(todays),
                           lists}))
            << "\n";
}

}  // namespace

int RunStatus(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(args, {"--device"}, {"--json"}, false, &arguments, &problem)) {
    return UsageError("status", problem);
  }
  int exitStatus = kExitOk;
  const std::vector<std::string> roots = ChosenOrPluggedDevices(
      arguments, GetDezDbPath(),
      Say(QT_TRANSLATE_NOOP("tavrel-cli", "未找到数据库文件，请确认设备与电脑已连接好")),
      &exitStatus);
  // exitStatus matters only here, where there is no device to report on; once there is one, the
  // result comes from allRead.
  if (roots.empty()) return exitStatus;

  // Taken once before the loop, so a run that passes midnight still judges all its devices by the
  // same day.
  const std::string today = GetTodayText();
  bool allRead = true;
  for (const std::string& root : roots) {
    const DeviceSummary summary = SummarizeDevice(MakeDeviceLayout(root), today);
    // One line of JSON per device; in text, a blank line between devices.
    if (arguments.Has("--json")) {
      PrintJson(root, today, summary);
    } else {
      // Compares addresses, not paths, to recognize the first element; this works because root is
      // a reference into roots, and a copy would never match.
      if (&root != &roots.front()) std::cout << "\n";
      PrintText(root, summary);
    }
    bool read = false;
    // One readable kind is enough for a device to count as read, while allRead needs that of each
    // device. Of two devices, one with no readable kind makes the run return kExitFailed, even
    // though both were printed.
    for (const WaitingCount& waiting : summary.waiting) read = read || waiting.why.ok();
    allRead = allRead && read;
  }
  // A device neither of whose databases could be read: nothing is known of its records.
  return allRead ? kExitOk : kExitFailed;
}

}  // namespace tavrel::cli
