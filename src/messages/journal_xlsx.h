// The upload journal's entries as an Excel workbook, for the officer's spreadsheet: the journal
// page's columns, each cell typed, so nothing is guessed from how a value looks.
#pragma once

#include <string>
#include <vector>

#include "translate.h"
#include "upload/journal_entries.h"

namespace tavrel {

// Writes `entries` in their order to a new workbook at `path` (replacing a file there): one
// sheet, a title row, one row per entry, the cells of JournalCells. The time is a date with a
// date-time format (text when it is not one); every other cell is text, in columns formatted as
// text, so an id of digits stays as written and no value runs as a formula. Text that is not
// UTF-8, or holds a character a workbook cannot, has it replaced by U+FFFD.
// 0, or the errno of what failed (EIO when the library gives no cause). A failure can leave a
// partial file at `path`: write to a file of its own and rename it once whole.
int WriteJournalXlsx(const std::vector<JournalEntry>& entries, const Translate& tr,
                     const std::string& path);

}  // namespace tavrel
