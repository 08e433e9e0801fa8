#include "journal_xlsx.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "journal_csv.h"
#include "util/text.h"

namespace tavrel {

namespace {

constexpr const char* kContext = "Journal";

// A cell holds at most this many characters.
constexpr std::size_t kLongestCell = 32767;

// Widths of the columns in characters, in JournalColumn order: a Chinese character takes two.
constexpr double kColumnWidths[kJournalColumnCount] = {20, 14, 32, 20, 10, 80};

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

// `text` as a workbook can hold it: UTF-8 throughout (a bad sequence as U+FFFD, as the page
// shows it), no noncharacter XML refuses, at most kLongestCell characters. Control characters
// stay: the library writes them in the workbook's own escape.
std::string CellText(std::string_view text) {
  std::string cell;
  cell.reserve(text.size());
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < text.size() && chars < kLongestCell; ++chars) {
    char32_t c = DecodeNextUtf8(text, &pos);
    if (c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
    AppendUtf8(cell, c);
  }
  return cell;
}

// "2026-12-15 08:00:01" as a date and time; nullopt for any other text.
std::optional<lxw_datetime> DateTimeOf(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto number = [text](std::size_t at, std::size_t length, int* value) {
    const char* first = text.data() + at;
    const char* last = first + length;
    const auto [end, error] = std::from_chars(first, last, *value);
    return error == std::errc() && end == last && *first != '-' && *first != '+';
  };
  lxw_datetime when{};
  int second = 0;
  if (!number(0, 4, &when.year) || !number(5, 2, &when.month) || !number(8, 2, &when.day) ||
      !number(11, 2, &when.hour) || !number(14, 2, &when.min) || !number(17, 2, &second)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day day{std::chrono::year(when.year),
                                        std::chrono::month(static_cast<unsigned>(when.month)),
                                        std::chrono::day(static_cast<unsigned>(when.day))};
  // A workbook's days start in 1900.
  if (!day.ok() || when.year < 1900 || when.hour > 23 || when.min > 59 || second > 59) {
    return std::nullopt;
  }
  when.sec = second;
  return when;
}

int ErrnoOf(lxw_error error, int lastErrno) {
  switch (error) {
    case LXW_NO_ERROR:
      return 0;
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return ENOMEM;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
      return EFBIG;  // more rows than a sheet holds
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      // A file the library could not open, write or close: the C library said why.
      return lastErrno != 0 ? lastErrno : EIO;
    default:
      return EIO;
  }
}

}  // namespace

int WriteJournalXlsx(const std::vector<JournalEntry>& entries, const Translate& tr,
                     const std::string& path) {
  Workbook workbook(workbook_new(path.c_str()));
  if (!workbook) return ENOMEM;
  const std::string sheetName = tr(kContext, QT_TRANSLATE_NOOP("Journal", "上传记录"));
  // A translation a sheet cannot be named with leaves the library's own name.
  const bool named =
      workbook_validate_sheet_name(workbook.get(), sheetName.c_str()) == LXW_NO_ERROR;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), named ? sheetName.c_str() : nullptr);
  lxw_format* title = workbook_add_format(workbook.get());
  lxw_format* text = workbook_add_format(workbook.get());
  lxw_format* dateTime = workbook_add_format(workbook.get());
  if (!sheet || !title || !text || !dateTime) return ENOMEM;
  format_set_bold(title);
  // "@": what is typed into the column later stays text too.
  format_set_num_format(text, "@");
  format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

  lxw_error error = LXW_NO_ERROR;
  const auto keep = [&error](lxw_error result) {
    if (error == LXW_NO_ERROR) error = result;
  };
  for (int column = 0; column < kJournalColumnCount; ++column) {
    const auto at = static_cast<lxw_col_t>(column);
    keep(worksheet_set_column(sheet, at, at, kColumnWidths[column],
                              column == static_cast<int>(JournalColumn::kTime) ? dateTime : text));
  }
  const std::vector<std::string> titles = JournalColumnTitles(tr);
  for (std::size_t column = 0; column < titles.size(); ++column) {
    keep(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                CellText(titles[column]).c_str(), title));
  }
  lxw_row_t row = 0;
  for (const JournalEntry& entry : entries) {
    if (error != LXW_NO_ERROR) break;
    if (row + 1 >= LXW_ROW_MAX) {
      error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
      break;
    }
    ++row;
    const std::vector<std::string> cells = JournalCells(entry, tr);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const auto at = static_cast<lxw_col_t>(column);
      if (column == static_cast<std::size_t>(JournalColumn::kTime)) {
        if (const std::optional<lxw_datetime> when = DateTimeOf(cells[column])) {
          lxw_datetime value = *when;
          keep(worksheet_write_datetime(sheet, row, at, &value, dateTime));
          continue;
        }
      }
      // An empty text is a blank cell of the column's format.
      if (cells[column].empty()) continue;
      keep(worksheet_write_string(sheet, row, at, CellText(cells[column]).c_str(), text));
    }
  }
  worksheet_freeze_panes(sheet, 1, 0);
  keep(worksheet_autofilter(sheet, 0, 0, row, kJournalColumnCount - 1));

  errno = 0;
  const lxw_error closed = workbook_close(workbook.release());
  const int lastErrno = errno;
  return ErrnoOf(error != LXW_NO_ERROR ? error : closed, lastErrno);
}

}  // namespace tavrel
