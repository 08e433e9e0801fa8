// tavrel-cli journal: the upload journal, readable.
#include <json/json.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_map>

#include "cli_context.h"
#include "cli_words.h"
#include "devicedb/record_kind.h"
#include "job_texts.h"
#include "service/service_calls.h"
#include "status_text.h"
#include "terminal_text.h"
#include "upload/journal_entries.h"
#include "upload/journal_upkeep.h"
#include "upload/status_json.h"
#include "upload/upload_journal.h"
#include "upload_commands.h"
#include "upload_notes.h"
#include "util/file_reader.h"
#include "util/line_reader.h"

namespace tavrel::cli {

const char* const kJournalUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] journal [--since DAY] [--until DAY] [--kind KIND]\n"
    "                                       [--result RESULT] [--newest-first]\n"
    "  显示上传日志（桌面程序和本命令对每条记录的每次上传），最早的在前：时间、类别、\n"
    "  记录号、服务器的返回值（-9：未发送，或调用未完成）、设备上的处理，失败时还有原因。\n"
    "  DAY：YYYYMMDD 或 YYYY-MM-DD；--since 为显示的第一天，--until 为最后一天。\n"
    "  KIND：car | person | article | check-person | check-car\n"
    "  RESULT：accepted（已接受并在设备上标记或删除）| refused（服务器未接受）|\n"
    "          failed（未发送，或调用未完成）| accepted-not-marked（已接受，但设备上\n"
    "          仍为等待上传；之后已补记的不在其列）\n"
    "  --newest-first  最新的在前。\n");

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


// Why the attempt failed: a stored status in the reader's language, or an earlier version's
// reason text as it was written.
std::string ReasonText(const std::string& status, const std::string& reason) {
  if (status.empty()) return TerminalText(reason);
  if (const std::optional<Status> read = StatusFromJson(status)) {
    return TerminalText(StatusText(*read, Words()));
  }
  return Say(QT_TRANSLATE_NOOP("tavrel-cli", "未知原因（%1）"), {TerminalText(UnknownStatusName(status))});
}

// What the journal filters need of a line beside its rendered text.
struct ShownLine {
  std::size_t number = 0;  // the line's place in the journal, from 1
  std::string time;
  std::string text;        // rendered, with its line feed
  std::optional<JournalResult> result;  // none: a line no result names
  // An accepted line whose attempt's own line may still follow: it waits to be shown.
  bool waiting = false;
  bool dropped = false;  // that line followed, and says it better
};

// An accepted line shown, not settled by any line since.
struct HeldLine {
  std::size_t number = 0;
  // The line of the attempt that carried it is still to come: no other request of its row has
  // gone out since.
  bool ownAttemptDue = true;
};

// What the attempt of a line came to, by the rule ReadJournalEntries reads the journal by;
// nullopt for a device value a later version may write.
std::optional<JournalResult> ResultOf(const std::string& device, const std::string& answer) {
  if (device == "marked" || device == "deleted") return JournalResult::kAccepted;
  if (device == "accepted") return JournalResult::kAcceptedNotMarked;
  if (device != "unchanged") return std::nullopt;
  if (answer == kAcceptedResult) return JournalResult::kAcceptedNotMarked;
  return answer == kCallFailedResult ? JournalResult::kFailed : JournalResult::kRefused;
}

struct ResultName {
  const char* name;
  JournalResult result;
};
constexpr ResultName kResultNames[] = {
    {"accepted", JournalResult::kAccepted},
    {"refused", JournalResult::kRefused},
    {"failed", JournalResult::kFailed},
    {"accepted-not-marked", JournalResult::kAcceptedNotMarked},
};

// The day option `name` gives ("" when not given); nullopt when what it gives is no day.
std::optional<std::string> DayOption(const Arguments& arguments, const char* name) {
  auto it = arguments.options.find(name);
  if (it == arguments.options.end()) return std::string();
  std::string day = DayFrom(it->second);
  if (day.empty()) return std::nullopt;
  return day;
}

}  // namespace

int RunJournal(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(args, {"--since", "--until", "--kind", "--result"}, {"--newest-first"}, false,
                      &arguments, &problem)) {
    return UsageError("journal", problem);
  }
  const std::optional<std::string> since = DayOption(arguments, "--since");
  const std::optional<std::string> until = DayOption(arguments, "--until");
  if (!since || !until) {
    return UsageError("journal",
                      Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1 须为日期，如 20261215 或 2026-12-15"),
                          {since ? "--until" : "--since"}));
  }
  std::optional<RecordKind> kindFilter;
  if (auto it = arguments.options.find("--kind"); it != arguments.options.end()) {
    kindFilter = KindNamed(it->second);
    if (!kindFilter) {
      return UsageError("journal", Say(QT_TRANSLATE_NOOP(
                                       "tavrel-cli",
                                       "--kind 须为 car、person、article、check-person、check-car 之一")));
    }
  }
  std::optional<JournalResult> resultFilter;
  if (auto it = arguments.options.find("--result"); it != arguments.options.end()) {
    for (const ResultName& r : kResultNames) {
      if (it->second == r.name) resultFilter = r.result;
    }
    if (!resultFilter) {
      return UsageError("journal", Say(QT_TRANSLATE_NOOP(
                                       "tavrel-cli",
                                       "--result 须为 accepted、refused、failed、accepted-not-marked 之一")));
    }
  }
  const bool newestFirst = arguments.Has("--newest-first");
  // A result or a new order is known only once the whole journal is read: a later line may
  // settle an accepted one. Otherwise each line goes out as soon as it is known to be shown (an
  // accepted line once the next line naming its row is read), in bounded memory but for the
  // accepted line of a run that was ended before its attempt's line.
  const bool collect = resultFilter || newestFirst;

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
  std::size_t number = 0;
  std::deque<ShownLine> shown;  // in the journal's order
  std::unordered_map<std::string, std::vector<HeldLine>> unsettled;  // by the row they name
  // The shown line `number`, while it is kept; nullptr once it went out.
  const auto shownLine = [&shown](std::size_t number) -> ShownLine* {
    const auto found = std::lower_bound(
        shown.begin(), shown.end(), number,
        [](const ShownLine& line, std::size_t n) { return line.number < n; });
    return found != shown.end() && found->number == number ? &*found : nullptr;
  };
  const auto showDecided = [&shown, collect] {
    while (!collect && !shown.empty() && !shown.front().waiting) {
      if (!shown.front().dropped) std::cout << shown.front().text;
      shown.pop_front();
    }
  };
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const bool whole = ForEachLine(journal.get(), kLongestJournalLine, [&](std::string_view line) {
    ++number;
    // The rules the journal page reads the journal by.
    const JournalRowMention mention = MentionedRow(line);
    if (!mention.call.empty()) {
      if (auto found = unsettled.find(std::string(mention.call)); found != unsettled.end()) {
        // A new request of the row went out: an attempt line after it is that request's. An
        // attempt line before one is the accepted request's own, and says it better.
        std::vector<HeldLine>& held = found->second;
        for (HeldLine& accepted : held) {
          ShownLine* shownAccepted = shownLine(accepted.number);
          if (!mention.sending && accepted.ownAttemptDue && shownAccepted) {
            shownAccepted->dropped = true;
          }
          if (shownAccepted) shownAccepted->waiting = false;
          accepted.ownAttemptDue = false;
        }
        if (!mention.sending) {
          std::erase_if(held, [&shownLine](const HeldLine& accepted) {
            const ShownLine* shownAccepted = shownLine(accepted.number);
            return shownAccepted && shownAccepted->dropped;
          });
        }
      }
    }
    // Any later line naming the row settles it, as the upload job reads the journal: the line
    // that settled it is the record's result then.
    if (!mention.row.empty() && !mention.accepted) {
      if (auto found = unsettled.find(std::string(mention.row)); found != unsettled.end()) {
        for (const HeldLine& accepted : found->second) {
          if (ShownLine* shownAccepted = shownLine(accepted.number)) {
            shownAccepted->result.reset();
            shownAccepted->waiting = false;
          }
        }
        unsettled.erase(found);
      }
    }
    showDecided();
    // A run's first line and a request's "sending" line are no attempts.
    if (line.empty() || mention.sending || mention.runStarted) return;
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
    const bool maybeTwice = read && text("duplicate") == "possible";
    if (!read) {
      ++unreadable;
      return;
    }
    if (!since->empty() && time < *since) return;
    // A line without a day cannot be placed on or before it.
    if (!until->empty() &&
        (time.size() < until->size() || time.compare(0, until->size(), *until) > 0)) {
      return;
    }
    const std::optional<RecordKind> kind = KindNamed(kindName);
    if (kindFilter && kind != kindFilter) return;
    const std::optional<JournalResult> result = ResultOf(device, answer);
    if (resultFilter && result != resultFilter) return;

    std::string rendered = TerminalText(time) + "  " +
                           (kind ? KindText(*kind, Words()) : TerminalText(kindName)) + "  " +
                           TerminalText(id) + "  " +
                           Say(QT_TRANSLATE_NOOP("tavrel-cli", "返回 \"%1\""), {TerminalText(answer)}) +
                           "  " + DeviceText(device);
    if (maybeTwice) rendered += "  " + MaybeTwiceText(Words());
    if (!status.empty() || !reason.empty()) rendered += "  " + ReasonText(status, reason);
    rendered += "\n";
    ShownLine kept{number, time, std::move(rendered), result};
    if (device == "accepted" && mention.accepted) {
      unsettled[std::string(mention.row)].push_back({number});
      kept.waiting = true;
    }
    shown.push_back(std::move(kept));
    showDecided();
  });
  // Accepted lines whose attempt's line never came: the run was ended between the two.
  for (ShownLine& line : shown) line.waiting = false;
  std::erase_if(shown, [resultFilter](const ShownLine& line) {
    // A settled accepted line is no attempt of its own once a result is asked for: the line
    // that settled it is.
    return line.dropped || (resultFilter && !line.result);
  });
  if (newestFirst) {
    std::sort(shown.begin(), shown.end(), [](const ShownLine& a, const ShownLine& b) {
      return a.time != b.time ? a.time > b.time : a.number > b.number;
    });
  }
  for (const ShownLine& line : shown) std::cout << line.text;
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
