// The upload journal's entries in words, as the desktop program's journal page shows them and as
// a CSV file for a spreadsheet on the officer's PC.
#pragma once

#include <string>
#include <vector>

#include "translate.h"
#include "upload/journal_entries.h"

namespace tavrel {

// The columns of an entry, in the order shown and exported.
enum class JournalColumn { kTime, kKind, kId, kResult, kAnswer, kReason };
inline constexpr int kJournalColumnCount = 6;

// "时间", "类别", "记录号", "结果", "服务器返回", "原因".
std::vector<std::string> JournalColumnTitles(const Translate& tr);

// "已上传", "被拒绝", "失败", "已接受未标记".
std::string JournalResultText(JournalResult result, const Translate& tr);

// The cells of `entry`, one per column: its time, kind and id as written, its result in words,
// the server's answer as it came, and why it was not settled: its status in words, else an
// earlier version's reason text, else "未知原因（code）" for a status a later version stored;
// "" for an entry that has no reason. Values are as they are: a display escapes what it must.
std::vector<std::string> JournalCells(const JournalEntry& entry, const Translate& tr);

// `entries` in their order as a CSV file: UTF-8 with a byte order mark (a spreadsheet then reads
// it as UTF-8, not in the PC's code page), a title row, one row per entry, CRLF line ends, quoted
// as RFC 4180 says. A cell that a spreadsheet would run as a formula (one that starts with =, +,
// -, @, a tab or CR) starts with an apostrophe: ids and answers come from the device and the
// server. A digit string a spreadsheet would make a number of (an id of digits; another value
// that a number would not read back as written: "007", "+86…", more than 11 digits) is quoted
// with a tab before it, which keeps it text.
std::string JournalCsv(const std::vector<JournalEntry>& entries, const Translate& tr);

}  // namespace tavrel
