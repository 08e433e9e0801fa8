#include "upload/journal_entries.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "service/service_calls.h"
#include "upload/status_json.h"
#include "upload/upload_journal.h"
#include "util/file_reader.h"
#include "util/line_reader.h"

namespace tavrel {

namespace {

// Longer lines are none of ours: the journal cuts every value it writes.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// How every line this program writes begins, and the length of the day after it.
constexpr std::string_view kTimeOpening = "{\"time\":\"";
constexpr std::size_t kDayChars = 10;

std::optional<JournalDevice> DeviceNamed(const std::string& name) {
  if (name == "marked") return JournalDevice::kMarked;
  if (name == "deleted") return JournalDevice::kDeleted;
  if (name == "unchanged") return JournalDevice::kUnchanged;
  if (name == "accepted") return JournalDevice::kAccepted;
  return std::nullopt;
}

JournalResult ResultOf(JournalDevice device, const std::string& answer) {
  if (device == JournalDevice::kMarked || device == JournalDevice::kDeleted) {
    return JournalResult::kAccepted;
  }
  if (device == JournalDevice::kAccepted || answer == kAcceptedResult) {
    return JournalResult::kAcceptedNotMarked;
  }
  return answer == kCallFailedResult ? JournalResult::kFailed : JournalResult::kRefused;
}

bool DayKept(const JournalFilter& filter, std::string_view day) {
  return (filter.firstDay.empty() || day >= filter.firstDay) &&
         (filter.lastDay.empty() || day <= filter.lastDay);
}

// The day of a line as this program writes it, without parsing it; nullopt for any other line.
std::optional<std::string_view> LeadingDay(std::string_view line) {
  if (line.substr(0, kTimeOpening.size()) != kTimeOpening) return std::nullopt;
  const std::string_view day = line.substr(kTimeOpening.size(), kDayChars);
  if (day.size() != kDayChars || day[4] != '-' || day[7] != '-') return std::nullopt;
  return day;
}

class LineParser {
 public:
  LineParser() : m_reader(Json::CharReaderBuilder().newCharReader()) {}

  // The attempt the line records; nullopt for a line that is not one this version can read.
  std::optional<JournalEntry> Parse(std::string_view line) {
    Json::Value value;
    try {
      if (!m_reader->parse(line.data(), line.data() + line.size(), &value, nullptr) ||
          !value.isObject()) {
        return std::nullopt;
      }
    } catch (const Json::Exception&) {
      return std::nullopt;  // nested too deep for the reader
    }
    // Every member is text in a line this program wrote.
    bool read = true;
    const auto text = [&value, &read](const char* name) {
      const Json::Value& member = value[name];
      if (!member.isNull() && !member.isString()) read = false;
      return member.isString() ? member.asString() : std::string();
    };
    JournalEntry entry;
    entry.time = text("time");
    entry.id = text("id");
    entry.answer = text("answer");
    const std::optional<RecordKind> kind = KindNamed(text("kind"));
    const std::optional<JournalDevice> device = DeviceNamed(text("device"));
    const std::string status = text("status");
    entry.reason = text("reason");
    if (!read || !kind || !device) return std::nullopt;
    entry.kind = *kind;
    entry.device = *device;
    entry.result = ResultOf(*device, entry.answer);
    entry.maybeTwice = text("duplicate") == "possible";
    if (!status.empty()) {
      if (std::optional<Status> stored = StatusFromJson(status)) entry.status = std::move(*stored);
      else entry.unknownStatus = status;
    }
    return entry;
  }

 private:
  std::unique_ptr<Json::CharReader> m_reader;
};

bool Keeps(const JournalFilter& filter, const JournalEntry& entry) {
  if (!filter.kinds.test(static_cast<std::size_t>(entry.kind)) ||
      !filter.results.test(static_cast<std::size_t>(entry.result))) {
    return false;
  }
  if (filter.firstDay.empty() && filter.lastDay.empty()) return true;
  // A line without a day cannot be placed within any.
  return entry.time.size() >= kDayChars &&
         DayKept(filter, std::string_view(entry.time).substr(0, kDayChars));
}

struct Numbered {
  std::size_t line;
  JournalEntry entry;
};

// An accepted line no later line has settled yet.
struct Pending {
  Numbered line;
  // The line of the attempt that carried it is still to come: no other request of its row has
  // gone out since.
  bool ownAttemptDue = true;
};

}  // namespace

Status ReadJournalEntries(const std::string& path, const JournalFilter& filter,
                          JournalEntries* read) {
  *read = {};
  UniqueFd fd;
  std::uint64_t size = 0;
  if (const FileError error = OpenRegularFile(path, {}, &fd, &size); error != FileError::kNone) {
    return FileStatus(error, path);
  }
  LineParser parser;
  std::vector<Numbered> kept;
  // Accepted lines kept so far that no later line has settled, by the row they name.
  std::unordered_map<std::string, std::vector<Pending>> unsettled;
  std::size_t number = 0;
  const bool whole = ForEachLine(
      fd.get(), kLongestLine,
      [&](std::string_view line) {
        ++number;
        if (line.size() > kLongestLine) {
          ++read->overlong;
          return;
        }
        // The same rule UploadHistory settles by: any later line naming the row.
        const JournalRowMention mention = MentionedRow(line);
        if (!mention.row.empty() && !mention.accepted) unsettled.erase(std::string(mention.row));
        if (!mention.call.empty()) {
          if (auto found = unsettled.find(std::string(mention.call)); found != unsettled.end()) {
            // A new request of the row went out: an attempt line after it is that request's.
            // An attempt line before one is the accepted request's own, and says it better.
            std::vector<Pending>& lines = found->second;
            if (mention.sending) {
              for (Pending& pending : lines) pending.ownAttemptDue = false;
            } else {
              std::erase_if(lines, [](const Pending& pending) { return pending.ownAttemptDue; });
            }
          }
        }
        if (line.empty() || mention.sending || mention.runStarted) return;
        if (const auto day = LeadingDay(line); day && !DayKept(filter, *day)) return;
        std::optional<JournalEntry> entry = parser.Parse(line);
        if (!entry) {
          ++read->unreadable;
          return;
        }
        if (!Keeps(filter, *entry)) return;
        // Settled or not is known only once every later line has been read.
        if (entry->device == JournalDevice::kAccepted && !mention.row.empty()) {
          unsettled[std::string(mention.row)].push_back({{number, std::move(*entry)}});
        } else {
          kept.push_back({number, std::move(*entry)});
        }
      },
      &read->overlong);
  for (auto& [row, lines] : unsettled) {
    for (Pending& line : lines) kept.push_back(std::move(line.line));
  }
  // Sorted by place, not by moving whole entries about.
  std::vector<std::size_t> order(kept.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&kept](std::size_t a, std::size_t b) {
    const Numbered& x = kept[a];
    const Numbered& y = kept[b];
    return x.entry.time != y.entry.time ? x.entry.time > y.entry.time : x.line > y.line;
  });
  read->entries.reserve(kept.size());
  for (std::size_t i : order) read->entries.push_back(std::move(kept[i].entry));
  if (!whole) return FileStatus(FileError::kUnreadable, path);
  return {};
}

}  // namespace tavrel
