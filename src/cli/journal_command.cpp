// tavrel-cli journal: the upload journal, readable.
#include <json/json.h>

#include <iostream>

#include "cli_context.h"
#include "devicedb/record_kind.h"
#include "upload/journal_upkeep.h"
#include "terminal_text.h"
#include "upload_commands.h"
#include "util/file_reader.h"
#include "util/line_reader.h"

namespace tavrel::cli {

const char* const kJournalUsage =
    "usage: tavrel-cli [--config FILE] journal [--since DAY]\n"
    "  Prints the upload journal (every record attempt of the desktop program and of this\n"
    "  command), oldest first: time, kind, record id, the\n"
    "  server's answer (-9: not sent, or the call did not complete), what happened on the\n"
    "  device, and why when it failed. DAY: YYYYMMDD or YYYY-MM-DD, the first day shown.\n";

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
      return UsageError("journal", "--since takes a day as YYYYMMDD or YYYY-MM-DD");
    }
  }
  const std::string path = PrepareUploadJournal().file;
  UniqueFd journal;
  std::uint64_t size = 0;
  const FileError error = OpenRegularFile(path, {}, &journal, &size);
  if (error == FileError::kMissing) {
    std::cerr << "No uploads recorded yet (" << TerminalText(path) << ")\n";
    return kExitOk;
  }
  if (error != FileError::kNone) {
    std::cerr << "tavrel-cli: the upload journal " << TerminalText(path) << " is " << FileErrorText(error) << "\n";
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
    const std::string reason = read ? text("reason") : "";
    if (!read) {
      ++unreadable;
      return;
    }
    if (!since.empty() && time < since) return;
    const std::optional<RecordKind> kind = KindNamed(kindName);
    std::cout << TerminalText(time) << "  " << (kind ? KindDisplayName(*kind) : TerminalText(kindName))
              << "  " << TerminalText(id) << "  answer \"" << TerminalText(answer) << "\"  "
              << TerminalText(device);
    if (!reason.empty()) std::cout << "  " << TerminalText(reason);
    std::cout << "\n";
  });
  if (!whole) {
    std::cerr << "tavrel-cli: the upload journal " << TerminalText(path) << " could not be read to its end\n";
    return kExitFailed;
  }
  if (unreadable > 0) std::cerr << unreadable << " unreadable lines skipped\n";
  return kExitOk;
}

}  // namespace tavrel::cli
