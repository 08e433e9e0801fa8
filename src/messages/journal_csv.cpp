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

// Spreadsheets read more than 11 digits as a number shown as 1.23E+29, and keep 15 of them.
constexpr std::size_t kDigitsKeptAsNumber = 11;

// A digit string a spreadsheet would turn into a number that reads back otherwise: an id, whose
// digits are a name (every id of digits is text, so that the column sorts as one), or a value
// whose sign, leading zeros or length a number would lose. An answer like "-9" stays a number.
bool KeptAsText(JournalColumn column, std::string_view text) {
  if (!IsPlainNumber(text)) return false;
  if (column == JournalColumn::kId) return true;
  const std::string_view digits = text.substr(text.front() == '-' || text.front() == '+' ? 1 : 0);
  return text.front() == '+' || (digits.size() > 1 && digits.front() == '0') ||
         digits.size() > kDigitsKeptAsNumber || text == "-0";
}

void AppendCell(JournalColumn column, std::string_view text, std::string* out) {
  if (KeptAsText(column, text)) {
    // A leading tab: Excel and LibreOffice Calc both read a field that starts with one as text,
    // whatever digits follow, and show the digits with nothing seen before them (a tab is blank;
    // it stays in the cell, where CLEAN() takes it out). The other forms show a character of
    // their own: an apostrophe is shown as part of the text by both, and ="…" is a formula,
    // evaluated by Calc only when its import evaluates formulas (shown as ="…" otherwise) and
    // written by no other cell here. Behind the tab are digits only, so a reader that drops it
    // reads a number, never a formula. Quoted, so that no reader takes the tab for space around
    // the field.
    *out += "\"\t";
    *out += text;
    *out += '"';
    return;
  }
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
    AppendCell(static_cast<JournalColumn>(i), cells[i], out);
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
