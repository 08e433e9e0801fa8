// The upload journal as the officer reads it: one row per attempt, newest first (every column
// sorts), filtered by day range, kind and result, the current row's whole reason beside the
// table, and exported as CSV or as an Excel workbook. The journal is read on a window job, so a
// long one never holds the window; a read asked for later replaces one still on its way. Placed
// in a tab widget, the page turns its pages by Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and
// Ctrl+PgUp from any of its fields, as the tab widget does from the other pages.
#pragma once

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "upload/journal_entries.h"
#include "util/status.h"
#include "window_jobs.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace tavrel::gui {

class JournalModel;

class CJournalPage : public QWidget {
  Q_OBJECT

 public:
  explicit CJournalPage(QWidget* parent = nullptr);

  // Reads the journal afresh with the current filter. UI thread; the rows are replaced once the
  // read is done.
  void Reload();

 protected:
  // The journal is first read when the page is first shown, with the table in focus.
  void showEvent(QShowEvent* event) override;
  // Where the export goes: asked of the officer in a save dialog, starting at `suggested`; empty
  // when cancelled. `*filter` is the file type chosen, one of ExportFilters(): it gives the
  // format of a name that ends in neither .csv nor .xlsx.
  virtual QString ChooseSavePath(const QString& suggested, QString* filter);
  // The save dialog's file types: CSV first, then the Excel workbook.
  static QStringList ExportFilters();

 private:
  // What a read found.
  struct Read {
    std::string path;
    Status status;
    JournalEntries entries;
    std::vector<std::vector<std::string>> cells;  // of each entry, in the columns' order
  };

  JournalFilter FilterShown() const;
  // A read is on its way, or due once the filter settles: the rows shown are not its.
  bool Reading() const;
  void ShowRead(std::uint64_t number, Read read);
  void ShowControls();
  // The top row made current, so that its reason is shown and the keys start from it.
  void MakeFirstRowCurrent();
  void ShowReason();
  // The tab widget's page `step` pages on from the current one, round the end.
  void TurnPage(int step);
  void Export();

  QDateEdit* m_firstDay = nullptr;
  QDateEdit* m_lastDay = nullptr;
  QComboBox* m_kind = nullptr;
  QComboBox* m_result = nullptr;
  QPushButton* m_refresh = nullptr;
  QPushButton* m_export = nullptr;
  QTableView* m_table = nullptr;
  QPlainTextEdit* m_reason = nullptr;
  QLabel* m_count = nullptr;
  QLabel* m_skipped = nullptr;
  QTimer* m_filterChanged = nullptr;
  JournalModel* m_model = nullptr;

  // The reads asked for and the one shown, numbered from 1.
  std::uint64_t m_asked = 0;
  std::uint64_t m_shown = 0;

  // Last: a read still on its way when the page goes is joined before anything it reports to.
  WindowJobs m_jobs{this};
};

}  // namespace tavrel::gui
