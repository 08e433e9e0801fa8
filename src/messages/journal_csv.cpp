#include "journal_csv.h"

#include <memory>
#include <string_view>

#include "job_texts.h"
#include "upload_notes.h"
#include "status_text.h"
#include "upload/status_json.h"

namespace tavrel {

namespace {

constexpr const char* kContext = "Journal";


std::string ReasonText(const JournalEntry& entry, const Translate& tr) {
  if (!entry.status.ok()) return StatusText(entry.status, tr);
  if (!entry.reason.empty()) return entry.reason;
  if (!entry.unknownStatus.empty()) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Journal", "未知原因（%1）")),
                {UnknownStatusName(entry.unknownStatus)});
  }
  return {};
}

// "-9", "+3": a number a spreadsheet takes as one, whatever its sign.
bool IsPlainNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A spreadsheet runs a cell that starts with one of these as a formula, or drops the character.
bool StartsLikeFormula(std::string_view text) {
  return !text.empty() && !IsPlainNumber(text) &&
         std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void AppendCell(std::string_view text, std::string* out) {
  std::string cell = StartsLikeFormula(text) ? "'" : "";
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) {
    *out += cell;
    return;
  }
  *out += '"';
  for (char c : cell) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

void AppendRow(const std::vector<std::string>& cells, std::string* out) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) *out += ',';
    AppendCell(cells[i], out);
  }
  *out += "\r\n";
}

}  // namespace

std::string JournalResultText(JournalResult result, const Translate& tr) {
  switch (result) {
    case JournalResult::kAccepted: return tr(kContext, QT_TRANSLATE_NOOP("Journal", "已上传"));
    case JournalResult::kRefused: return tr(kContext, QT_TRANSLATE_NOOP("Journal", "被拒绝"));
    case JournalResult::kFailed: return tr(kContext, QT_TRANSLATE_NOOP("Journal", "失败"));
    case JournalResult::kAcceptedNotMarked:
      return tr(kContext, QT_TRANSLATE_NOOP("Journal", "已接受未标记"));
  }
  return {};
}

std::vector<std::string> JournalColumnTitles(const Translate& tr) {
  return {tr(kContext, QT_TRANSLATE_NOOP("Journal", "时间")),
          tr(kContext, QT_TRANSLATE_NOOP("Journal", "类别")),
          tr(kContext, QT_TRANSLATE_NOOP("Journal", "记录号")),
          tr(kContext, QT_TRANSLATE_NOOP("Journal", "结果")),
          tr(kContext, QT_TRANSLATE_NOOP("Journal", "服务器返回")),
          tr(kContext, QT_TRANSLATE_NOOP("Journal", "原因"))};
}

std::vector<std::string> JournalCells(const JournalEntry& entry, const Translate& tr) {
  std::string result = JournalResultText(entry.result, tr);
  if (entry.maybeTwice) {
    result = Fill(tr(kContext, QT_TRANSLATE_NOOP("Journal", "%1（%2）")), {result, MaybeTwiceText(tr)});
  }
  return {entry.time,
          KindText(entry.kind, tr),
          entry.id,
          result,
          entry.answer,
          ReasonText(entry, tr)};
}

std::string JournalCsv(const std::vector<JournalEntry>& entries, const Translate& tr) {
  std::string csv = "\xEF\xBB\xBF";
  AppendRow(JournalColumnTitles(tr), &csv);
  for (const JournalEntry& entry : entries) AppendRow(JournalCells(entry, tr), &csv);
  return csv;
}

}  // namespace tavrel
