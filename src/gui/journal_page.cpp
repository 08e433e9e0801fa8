#include "journal_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "devicedb/record_kind.h"
#include "job_texts.h"
#include "journal_csv.h"
#include "journal_xlsx.h"
#include "message_box.h"
#include "qt_translate.h"
#include "record_list_model.h"
#include "status_text.h"
#include "upload/journal_upkeep.h"
#include "util/file_reader.h"
#include "util/unique_fd.h"

namespace tavrel::gui {

namespace {

// The days shown when the page opens: today and the six before it.
constexpr int kDaysShownFirst = 7;
// A cell shows this many characters; its tooltip the whole value up to the second bound.
constexpr int kCellCharacters = 120;
constexpr int kTooltipCharacters = 2000;
// The reason beside the table: whole, as long as a journal line can make it.
constexpr int kReasonCharacters = 10000;
constexpr int kReasonLines = 3;
// Filter changes come in bursts (a date typed digit by digit): one read after the last.
constexpr int kFilterSettleMs = 150;

// A value from the device or the server as a cell shows it: on one line, a bidi control in it
// shown as a mark that cannot reorder the text around it.
QString Shown(const std::string& value, int limit) { return DisplayText(value, limit); }

// Writes `path` whole or not at all: `fill` writes a new file in the same folder (open as `fd`,
// named `temp`) and answers 0 or an errno; the file is renamed over `path` once complete, so a
// failure leaves no half file. 0, or the errno of what failed.
int WriteWhole(const std::string& path,
               const std::function<int(int fd, const std::string& temp)>& fill) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temp;
  UniqueFd fd;
  while (!fd.valid()) {
    // Short, whatever the name chosen: a long name must not make its temporary too long.
    temp = folder + ".tavrel-export." + std::to_string(QRandomGenerator::global()->generate());
    // 0666: the umask decides, as for any file the user saves.
    fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid() && errno != EEXIST) return errno;
  }
  int error = fill(fd.get(), temp);
  if (error == 0 && (::fsync(fd.get()) != 0 || !fd.Close())) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    fd.Reset();
    ::unlink(temp.c_str());
  }
  return error;
}

int WriteBytes(int fd, std::string_view bytes) {
  errno = 0;  // a write that takes nothing sets none
  if (WriteFully(fd, bytes)) return 0;
  return errno != 0 ? errno : ENOSPC;
}

QString ErrnoName(int error) {
  if (const char* name = ::strerrorname_np(error)) return QString::fromLatin1(name);
  return QStringLiteral("errno %1").arg(error);
}

}  // namespace

// The entries read, with their cells in the user's language, shown in the order chosen.
class JournalModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // `entries` newest first, as read; `cells[i]` are the cells of `entries[i]`.
  void SetEntries(std::vector<JournalEntry> entries, std::vector<std::vector<std::string>> cells) {
    beginResetModel();
    m_entries = std::move(entries);
    m_cells = std::move(cells);
    m_cells.resize(m_entries.size(), std::vector<std::string>(kJournalColumnCount));
    Order();
    endResetModel();
  }
  // The entries from top to bottom.
  std::vector<JournalEntry> ShownEntries() const {
    std::vector<JournalEntry> shown;
    shown.reserve(m_rows.size());
    for (std::size_t i : m_rows) shown.push_back(m_entries[i]);
    return shown;
  }
  // The cell of `row` (from the top) in `column`, whole.
  const std::string& Cell(int row, JournalColumn column) const {
    return m_cells[m_rows[static_cast<std::size_t>(row)]][static_cast<std::size_t>(column)];
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : kJournalColumnCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::string& cell = m_cells[m_rows[static_cast<std::size_t>(index.row())]]
                                     [static_cast<std::size_t>(index.column())];
    if (role == Qt::DisplayRole) return Shown(cell, kCellCharacters);
    // Cut cells carry the whole value; a character takes at least one byte.
    if (role == Qt::ToolTipRole && cell.size() > static_cast<std::size_t>(kCellCharacters) &&
        Shown(cell, kCellCharacters + 1).size() > kCellCharacters) {
      return Shown(cell, kTooltipCharacters);
    }
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kJournalColumnCount) {
      return {};
    }
    const std::vector<std::string> titles = JournalColumnTitles(QtTranslate());
    return QString::fromStdString(titles[static_cast<std::size_t>(section)]);
  }
  void sort(int column, Qt::SortOrder order) override {
    if (column < 0 || column >= kJournalColumnCount) return;
    m_column = static_cast<JournalColumn>(column);
    m_order = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The current row (and any other kept place) stays on its entry, wherever that goes.
    const QModelIndexList from = persistentIndexList();
    std::vector<std::size_t> entries;
    entries.reserve(static_cast<std::size_t>(from.size()));
    for (const QModelIndex& index : from) entries.push_back(m_rows[static_cast<std::size_t>(index.row())]);
    Order();
    std::vector<int> rowOf(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row) rowOf[m_rows[row]] = static_cast<int>(row);
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
      to.push_back(index(rowOf[entries[static_cast<std::size_t>(i)]], from[i].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

 private:
  // Rows in the chosen column's order; equal cells keep the order as read, newest first. The
  // entries come sorted by time, newest first and a second's lines last written first: the time
  // column's order is theirs, or theirs turned round.
  void Order() {
    m_rows.resize(m_entries.size());
    std::iota(m_rows.begin(), m_rows.end(), std::size_t{0});
    const bool ascending = m_order == Qt::AscendingOrder;
    if (m_column == JournalColumn::kTime) {
      if (ascending) std::reverse(m_rows.begin(), m_rows.end());
      return;
    }
    const auto column = static_cast<std::size_t>(m_column);
    const auto compare = [&](std::size_t a, std::size_t b) {
      // Kinds and results in their own order, not their words'.
      if (m_column == JournalColumn::kKind) {
        return static_cast<int>(m_entries[a].kind) - static_cast<int>(m_entries[b].kind);
      }
      if (m_column == JournalColumn::kResult) {
        return static_cast<int>(m_entries[a].result) - static_cast<int>(m_entries[b].result);
      }
      return m_cells[a][column].compare(m_cells[b][column]);
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](std::size_t a, std::size_t b) {
      const int compared = compare(a, b);
      return ascending ? compared < 0 : compared > 0;
    });
  }

  std::vector<JournalEntry> m_entries;             // as read
  std::vector<std::vector<std::string>> m_cells;   // of each entry
  std::vector<std::size_t> m_rows;                 // the entry each row shows
  JournalColumn m_column = JournalColumn::kTime;
  Qt::SortOrder m_order = Qt::DescendingOrder;
};

CJournalPage::CJournalPage(QWidget* parent) : QWidget(parent) {
  const QDate today = QDate::currentDate();
  m_firstDay = new QDateEdit(today.addDays(1 - kDaysShownFirst));
  m_firstDay->setObjectName("firstDay");
  m_firstDay->setAccessibleName(tr("起始日期"));
  m_lastDay = new QDateEdit(today);
  m_lastDay->setObjectName("lastDay");
  m_lastDay->setAccessibleName(tr("结束日期"));  // "至" alone would say nothing
  for (QDateEdit* day : {m_firstDay, m_lastDay}) {
    day->setDisplayFormat("yyyy-MM-dd");
    day->setCalendarPopup(true);
  }
  m_kind = new QComboBox;
  m_kind->setObjectName("kind");
  m_kind->addItem(tr("全部"), -1);
  for (int kind = 0; kind < kRecordKindCount; ++kind) {
    m_kind->addItem(QString::fromStdString(KindText(kind, QtTranslate())), kind);
  }
  m_result = new QComboBox;
  m_result->setObjectName("result");
  m_result->addItem(tr("全部"), -1);
  for (JournalResult result : {JournalResult::kAccepted, JournalResult::kRefused,
                               JournalResult::kFailed, JournalResult::kAcceptedNotMarked}) {
    m_result->addItem(QString::fromStdString(JournalResultText(result, QtTranslate())),
                      static_cast<int>(result));
  }
  m_refresh = new QPushButton(tr("刷新(&R)"));
  m_refresh->setObjectName("refresh");
  m_export = new QPushButton(tr("导出(&E)…"));
  m_export->setObjectName("export");
  for (QPushButton* button : {m_refresh, m_export}) button->setAutoDefault(false);

  auto* filters = new QHBoxLayout;
  auto* daysLabel = new QLabel(tr("日期(&D)："));
  daysLabel->setBuddy(m_firstDay);
  auto* kindLabel = new QLabel(tr("类别(&K)："));
  kindLabel->setBuddy(m_kind);
  auto* resultLabel = new QLabel(tr("结果(&U)："));
  resultLabel->setBuddy(m_result);
  filters->addWidget(daysLabel);
  filters->addWidget(m_firstDay);
  filters->addWidget(new QLabel(tr("至")));
  filters->addWidget(m_lastDay);
  filters->addSpacing(12);
  filters->addWidget(kindLabel);
  filters->addWidget(m_kind);
  filters->addSpacing(12);
  filters->addWidget(resultLabel);
  filters->addWidget(m_result);
  filters->addStretch();
  filters->addWidget(m_refresh);
  filters->addWidget(m_export);

  m_model = new JournalModel(this);
  m_table = new QTableView;
  m_table->setObjectName("entries");
  m_table->setAccessibleName(tr("上传记录列表"));
  m_table->setModel(m_model);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setWordWrap(false);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  m_table->horizontalHeader()->setStretchLastSection(true);
  // Widths from what the columns hold, not measured over every row: a journal can be long.
  const QFontMetrics metrics = m_table->fontMetrics();
  const std::vector<std::string> titles = JournalColumnTitles(QtTranslate());
  const auto fit = [&](JournalColumn column, QStringList samples) {
    samples << QString::fromStdString(titles[static_cast<std::size_t>(column)]);
    int width = 0;
    for (const QString& sample : samples) {
      width = std::max(width, metrics.horizontalAdvance(sample));
    }
    m_table->setColumnWidth(static_cast<int>(column), width + 3 * metrics.averageCharWidth());
  };
  fit(JournalColumn::kTime, {"0000-00-00 00:00:00"});
  QStringList kinds;
  for (int kind = 1; kind < m_kind->count(); ++kind) kinds << m_kind->itemText(kind);
  fit(JournalColumn::kKind, kinds);
  fit(JournalColumn::kId, {QString(30, '0')});
  QStringList results;
  for (int result = 1; result < m_result->count(); ++result) results << m_result->itemText(result);
  fit(JournalColumn::kResult, results);
  fit(JournalColumn::kAnswer, {"-9"});
  m_table->horizontalHeader()->setSortIndicator(static_cast<int>(JournalColumn::kTime),
                                                Qt::DescendingOrder);
  m_table->setSortingEnabled(true);

  // The current row's reason, whole, where the keyboard and a screen reader reach it: a cell
  // shows only its start.
  m_reason = new QPlainTextEdit;
  m_reason->setObjectName("reason");
  m_reason->setReadOnly(true);
  m_reason->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  m_reason->setTabChangesFocus(true);
  m_reason->setFixedHeight(
      qCeil(m_reason->fontMetrics().lineSpacing() * kReasonLines +
            2 * m_reason->document()->documentMargin()) +
      2 * m_reason->frameWidth());
  auto* reasonLabel = new QLabel(tr("原因(&A)："));
  reasonLabel->setBuddy(m_reason);
  auto* reasonRow = new QHBoxLayout;
  reasonRow->addWidget(reasonLabel, 0, Qt::AlignTop);
  reasonRow->addWidget(m_reason, 1);

  m_count = new QLabel;
  m_count->setObjectName("count");
  // Lines the page could not read: worth knowing, not worth alarming anyone over.
  m_skipped = new QLabel;
  m_skipped->setObjectName("skipped");
  m_skipped->setForegroundRole(QPalette::PlaceholderText);
  m_skipped->hide();  // shown only with something to say: a screen reader stops at it
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_count, 1);
  bottom->addWidget(m_skipped);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(m_table, 1);
  layout->addLayout(reasonRow);
  layout->addLayout(bottom);

  // The keys that turn a tab widget's pages, taken before a field can: a date field would add
  // ten years at Ctrl+PgUp, and step through its own parts at Ctrl+Tab.
  const struct {
    QKeyCombination keys;
    int step;
  } turns[] = {
      {Qt::CTRL | Qt::Key_Tab, 1},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},  // Shift+Backtab finds it too
      {Qt::CTRL | Qt::Key_PageDown, 1},
      {Qt::CTRL | Qt::Key_PageUp, -1},
  };
  for (const auto& turn : turns) {
    auto* shortcut = new QShortcut(QKeySequence(turn.keys), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, step = turn.step] { TurnPage(step); });
  }
  connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &CJournalPage::ShowReason);
  connect(m_model, &QAbstractItemModel::layoutChanged, this, &CJournalPage::ShowReason);

  m_filterChanged = new QTimer(this);
  m_filterChanged->setSingleShot(true);
  m_filterChanged->setInterval(kFilterSettleMs);
  connect(m_filterChanged, &QTimer::timeout, this, &CJournalPage::Reload);
  // A range never runs backwards: moving one end past the other takes the other along.
  const auto filterChanged = [this] {
    m_filterChanged->start();
    ShowControls();
  };
  connect(m_firstDay, &QDateEdit::dateChanged, this, [this, filterChanged](QDate day) {
    if (m_lastDay->date() < day) m_lastDay->setDate(day);
    filterChanged();
  });
  connect(m_lastDay, &QDateEdit::dateChanged, this, [this, filterChanged](QDate day) {
    if (m_firstDay->date() > day) m_firstDay->setDate(day);
    filterChanged();
  });
  for (QComboBox* box : {m_kind, m_result}) {
    connect(box, &QComboBox::currentIndexChanged, this, filterChanged);
  }
  connect(m_refresh, &QPushButton::clicked, this, &CJournalPage::Reload);
  connect(m_export, &QPushButton::clicked, this, &CJournalPage::Export);
  ShowControls();
}

void CJournalPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_asked == 0) {
    // The rows are what the page is for: the filters are a Shift+Tab away.
    m_table->setFocus();
    Reload();
  }
}

void CJournalPage::TurnPage(int step) {
  QTabWidget* pages = nullptr;
  for (QWidget* w = parentWidget(); w && !pages; w = w->parentWidget()) {
    pages = qobject_cast<QTabWidget*>(w);
  }
  if (!pages || pages->count() < 2) return;
  // As the tab widget turns them: round the end, past disabled pages.
  int page = pages->currentIndex();
  for (int passed = 1; passed < pages->count(); ++passed) {
    page = (page + step + pages->count()) % pages->count();
    if (pages->isTabEnabled(page)) {
      pages->setCurrentIndex(page);
      return;
    }
  }
}

void CJournalPage::MakeFirstRowCurrent() {
  if (m_model->rowCount() > 0) {
    m_table->selectionModel()->setCurrentIndex(
        m_model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  ShowReason();
}

void CJournalPage::ShowReason() {
  const QModelIndex current = m_table->currentIndex();
  QString reason;  // none without a current row
  if (current.isValid()) {
    const std::string& cell = m_model->Cell(current.row(), JournalColumn::kReason);
    reason = cell.empty() ? tr("无") : Shown(cell, kReasonCharacters);
  }
  if (m_reason->toPlainText() != reason) m_reason->setPlainText(reason);
}

JournalFilter CJournalPage::FilterShown() const {
  JournalFilter filter;
  filter.firstDay = m_firstDay->date().toString(Qt::ISODate).toStdString();
  filter.lastDay = m_lastDay->date().toString(Qt::ISODate).toStdString();
  if (const int kind = m_kind->currentData().toInt(); kind >= 0) {
    filter.kinds.reset();
    filter.kinds.set(static_cast<std::size_t>(kind));
  }
  if (const int result = m_result->currentData().toInt(); result >= 0) {
    filter.results.reset();
    filter.results.set(static_cast<std::size_t>(result));
  }
  return filter;
}

void CJournalPage::Reload() {
  m_filterChanged->stop();
  const std::uint64_t number = ++m_asked;
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), number,
                  filter = FilterShown()](std::stop_token) {
      Read read;
      // As every reader of the journal finds it: brought in from where an earlier version kept
      // it, old lines dropped.
      read.path = PrepareUploadJournal().file;
      read.status = ReadJournalEntries(read.path, filter, &read.entries);
      // In words here too, not on the window's thread: a week can hold many thousand lines.
      read.cells.reserve(read.entries.entries.size());
      for (const JournalEntry& entry : read.entries.entries) {
        read.cells.push_back(JournalCells(entry, QtTranslate()));
      }
      reports.Post([this, number, read = std::move(read)]() mutable {
        ShowRead(number, std::move(read));
      });
    });
  } catch (const std::system_error&) {
    m_shown = m_asked;
    m_model->SetEntries({}, {});
    ShowReason();
    m_count->setText(tr("上传记录无法读取"));
    m_skipped->clear();
    m_skipped->hide();
  }
  ShowControls();
}

void CJournalPage::ShowRead(std::uint64_t number, Read read) {
  // A later read is on its way: this one's filter is no longer the one shown.
  if (number != m_asked) return;
  m_shown = number;
  const std::size_t count = read.entries.entries.size();
  m_model->SetEntries(std::move(read.entries.entries), std::move(read.cells));
  MakeFirstRowCurrent();
  if (read.status.code() == StatusCode::kFileMissing) {
    m_count->setText(tr("尚无上传记录"));
  } else if (!read.status.ok()) {
    m_count->setText(tr("共 %1 条；上传记录未能读完：%2")
                         .arg(count)
                         .arg(QString::fromStdString(StatusText(read.status, QtTranslate()))));
  } else {
    m_count->setText(tr("共 %1 条").arg(count));
  }
  const std::size_t skipped = read.entries.unreadable + read.entries.overlong;
  m_skipped->setText(skipped == 0 ? QString() : tr("另有 %1 行无法读取").arg(skipped));
  m_skipped->setHidden(skipped == 0);
  m_count->setToolTip(QString::fromStdString(read.path));
  ShowControls();
}

bool CJournalPage::Reading() const { return m_asked != m_shown || m_filterChanged->isActive(); }

void CJournalPage::ShowControls() {
  if (Reading()) m_count->setText(tr("正在读取…"));
  // What is shown while a read is due belongs to another filter.
  m_export->setEnabled(!Reading() && m_model->rowCount() > 0);
}

QStringList CJournalPage::ExportFilters() {
  return {tr("CSV 文件 (*.csv)"), tr("Excel 工作簿 (*.xlsx)")};
}

QString CJournalPage::ChooseSavePath(const QString& suggested, QString* filter) {
  return QFileDialog::getSaveFileName(this, tr("导出上传记录"), suggested,
                                      ExportFilters().join(";;"), filter);
}

void CJournalPage::Export() {
  if (Reading() || m_model->rowCount() == 0) return;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  const QString suggested =
      folder + "/" + tr("上传记录-%1.csv").arg(QDate::currentDate().toString("yyyyMMdd"));
  QString filter = ExportFilters().front();
  const QString chosen = ChooseSavePath(suggested, &filter);
  if (chosen.isEmpty()) return;
  // The name says the format; a name that says neither, the file type chosen.
  const QString suffix = QFileInfo(chosen).suffix().toLower();
  const bool workbook =
      suffix == "xlsx" || (suffix != "csv" && filter == ExportFilters().back());
  const std::vector<JournalEntry> entries = m_model->ShownEntries();
  const std::string path = QFile::encodeName(chosen).toStdString();
  int error = 0;
  if (workbook) {
    error = WriteWhole(path, [&entries](int, const std::string& temp) {
      return WriteJournalXlsx(entries, QtTranslate(), temp);
    });
  } else {
    const std::string csv = JournalCsv(entries, QtTranslate());
    error = WriteWhole(path, [&csv](int fd, const std::string&) { return WriteBytes(fd, csv); });
  }
  if (error != 0) {
    ShowMessageBox(this, tr("无法写入 %1（%2）").arg(chosen, ErrnoName(error)), tr("导出失败"));
    return;
  }
  ShowMessageBox(this,
                 tr("已导出 %1 条到：\n%2").arg(entries.size()).arg(QDir::toNativeSeparators(chosen)),
                 tr("导出完成"));
}

}  // namespace tavrel::gui
