// tavrel-cli journal: the upload journal, readable.
#include <json/json.h>

#include <iostream>
#include <memory>
#include <optional>

#include "cli_context.h"
#include "cli_words.h"
#include "devicedb/record_kind.h"
#include "job_texts.h"
#include "status_text.h"
#include "terminal_text.h"
#include "upload/journal_upkeep.h"
#include "upload/status_json.h"
#include "upload_commands.h"
#include "util/file_reader.h"
#include "util/line_reader.h"

namespace tavrel::cli {

const char* const kJournalUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] journal [--since DAY]\n"
    "  显示上传日志（桌面程序和本命令对每条记录的每次上传），最早的在前：时间、类别、\n"
    "  记录号、服务器的返回值（-9：未发送，或调用未完成）、设备上的处理，失败时还有原因。\n"
    "  DAY：YYYYMMDD 或 YYYY-MM-DD，显示的第一天。\n");

namespace {

// Longer lines are none of ours.
constexpr std::size_t kLongestJournalLine = std::size_t{1} << 20;

// "20261215" or "2026-12-15" → "2026-12-15"; "" when it is neither.
std::string DayFrom(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
    else if (c != '-') return {};
  }
  if (digits.size() != 8) return {};
  return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

// What the attempt did on the device, as the journal stores it, in the reader's language; a
// value a later version may write is shown as it is.
std::string DeviceText(const std::string& device) {
  if (device == "marked") return Say(QT_TRANSLATE_NOOP("tavrel-cli", "已标记"));
  if (device == "deleted") return Say(QT_TRANSLATE_NOOP("tavrel-cli", "已删除"));
  if (device == "unchanged") return Say(QT_TRANSLATE_NOOP("tavrel-cli", "未改动"));
  if (device == "accepted") return Say(QT_TRANSLATE_NOOP("tavrel-cli", "服务器已接受"));
  return TerminalText(device);
}

// The first code name in a stored status (or its causes) this version does not know; the
// outermost one when all are known, the whole text when it names none.
std::string UnknownCodeName(const std::string& status) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  try {
    if (!reader->parse(status.data(), status.data() + status.size(), &value, nullptr)) return status;
  } catch (const Json::Exception&) {
    return status;
  }
  std::string outermost;
  for (const Json::Value* v = &value; v->isObject() && (*v)["code"].isString(); v = &(*v)["cause"]) {
    const std::string name = (*v)["code"].asString();
    if (!StatusCodeNamed(name)) return name;
    if (outermost.empty()) outermost = name;
  }
  return outermost.empty() ? status : outermost;
}

// Why the attempt failed: a stored status in the reader's language, or an earlier version's
// reason text as it was written.
std::string ReasonText(const std::string& status, const std::string& reason) {
  if (status.empty()) return TerminalText(reason);
  if (const std::optional<Status> read = StatusFromJson(status)) {
    return TerminalText(StatusText(*read, Words()));
  }
  return Say(QT_TRANSLATE_NOOP("tavrel-cli", "未知原因（%1）"), {TerminalText(UnknownCodeName(status))});
}

}  // namespace

int RunJournal(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(args, {"--since"}, {}, false, &arguments, &problem)) {
    return UsageError("journal", problem);
  }
  std::string since;
  if (auto it = arguments.options.find("--since"); it != arguments.options.end()) {
    since = DayFrom(it->second);
    if (since.empty()) {
      return UsageError("journal",
                        Say(QT_TRANSLATE_NOOP("tavrel-cli", "--since 须为日期，如 20261215 或 2026-12-15")));
    }
  }
  const std::string path = PrepareUploadJournal().file;
  UniqueFd journal;
  std::uint64_t size = 0;
  const FileError error = OpenRegularFile(path, {}, &journal, &size);
  if (error == FileError::kMissing) {
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "尚无上传记录（%1）"), {TerminalText(path)}) << "\n";
    return kExitOk;
  }
  if (error != FileError::kNone) {
    std::cerr << "tavrel-cli: "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "无法打开上传日志：%1"),
                     {TerminalText(StatusText(FileStatus(error, path), Words()))})
              << "\n";
    return kExitFailed;
  }
  int unreadable = 0;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const bool whole = ForEachLine(journal.get(), kLongestJournalLine, [&](std::string_view line) {
    if (line.empty()) return;
    Json::Value entry;
    std::string errors;
    bool read = false;
    try {
      read = reader->parse(line.data(), line.data() + line.size(), &entry, &errors) &&
             entry.isObject();
    } catch (const Json::Exception&) {
      read = false;  // nested too deep for the reader
    }
    // Every member this prints must be text; anything else is not a line this program wrote.
    auto text = [&entry, &read](const char* name) {
      const Json::Value& value = entry[name];
      if (!value.isNull() && !value.isString()) read = false;
      return value.isString() ? value.asString() : std::string();
    };
    const std::string time = read ? text("time") : "";
    const std::string kindName = read ? text("kind") : "";
    const std::string id = read ? text("id") : "";
    const std::string answer = read ? text("answer") : "";
    const std::string device = read ? text("device") : "";
    const std::string status = read ? text("status") : "";
    const std::string reason = read ? text("reason") : "";
    if (!read) {
      ++unreadable;
      return;
    }
    if (!since.empty() && time < since) return;
    const std::optional<RecordKind> kind = KindNamed(kindName);
    std::cout << TerminalText(time) << "  "
              << (kind ? KindText(*kind, Words()) : TerminalText(kindName)) << "  "
              << TerminalText(id) << "  "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "返回 \"%1\""), {TerminalText(answer)}) << "  "
              << DeviceText(device);
    if (!status.empty() || !reason.empty()) std::cout << "  " << ReasonText(status, reason);
    std::cout << "\n";
  });
  if (!whole) {
    std::cerr << "tavrel-cli: "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "上传日志 %1 未能读到末尾"), {TerminalText(path)})
              << "\n";
    return kExitFailed;
  }
  if (unreadable > 0) {
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "跳过了 %1 行无法读取的内容"),
                     {std::to_string(unreadable)})
              << "\n";
  }
  return kExitOk;
}

}  // namespace tavrel::cli
