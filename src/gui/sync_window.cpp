/*
 * Shows what waits on a handheld and runs its synchronisation: records go up by kind, then
 * blacklists come down, with one table row for each kind and list. Device readings and runs happen
 * on job threads. They post their results back as calls on the window's thread, where rows, texts
 * and state change. The byte counters are the exception: the run writes them directly and a timer
 * reads them. EnterState decides which controls work. A run passes from StartSync through
 * OnDeviceStarted, the progress reports and OnDeviceEnded for each device, and OnRunEnded brings
 * the window back to idle. Posting order matters, since each step builds on what the one before it
 * left in the rows.
 */
#include "sync_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

#include "config/date_text.h"
#include "config/device_layout.h"
#include "config/device_label.h"
#include "config/device_paths.h"
#include "config/handhelds.h"
#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "job_texts.h"
#include "journal_page.h"
#include "message_box.h"
#include "qt_translate.h"
#include "status_text.h"
#include "sync_report.h"
#include "upload_notes.h"

namespace tavrel::gui {

namespace {

// How a row's text reads beside its neighbours: what needs the officer's eye is red, and says so
// in words too.
enum class Tone { kPlain, kDone, kAttention, kQuiet };

// The tone's number picks the colour, so the array must keep the order of Tone: kAttention is 2
// and gets the third entry, the red. Bold is set both ways because a row's label is reused and has
// to lose it again.
void SetTone(QLabel* label, Tone tone) {
  QPalette palette = label->palette();
  const QColor colours[] = {QColor(34, 34, 34), QColor(0, 110, 40), QColor(200, 0, 0),
                            QColor(110, 110, 110)};
  palette.setColor(QPalette::WindowText, colours[static_cast<int>(tone)]);
  label->setPalette(palette);
  QFont font = label->font();
  font.setBold(tone == Tone::kAttention);
  label->setFont(font);
}

// Sets text, tooltip and tone together, so nothing of the row's earlier state stays behind: a call
// without `why` clears the old tooltip.
void SetRowText(QLabel* label, const QString& text, Tone tone, const QString& why = {}) {
  label->setText(text);
  // An empty label would be read out as its frame's title.
  label->setHidden(text.isEmpty());
  label->setToolTip(why);
  SetTone(label, tone);
}

QString ListName(int index) { return QString::fromStdString(ListText(index, QtTranslate())); }

QString Words(const Status& status) {
  return QString::fromStdString(StatusText(status, QtTranslate()));
}

QString KindName(RecordKind kind) { return QString::fromStdString(KindText(kind, QtTranslate())); }

// Whole KiB below 1 MiB, then MiB with one decimal: 1048575 bytes give "1023 KiB", 1572864 give
// "1.5 MiB".
QString TransferText(std::int64_t received) {
  return received < 1024 * 1024
             ? QString("%1 KiB").arg(received / 1024)
             : QString("%1 MiB").arg(static_cast<double>(received) / 1048576.0, 0, 'f', 1);
}

constexpr int kRowSpacing = 3;
// A title bar and borders, which the window manager adds only once the window is shown.
constexpr QSize kFrameAllowance(16, 48);

// The label starts without a parent; adding it to the grid hands it to the group box that owns the
// grid. Plain text keeps Qt from reading a text that looks like markup as rich text.
QLabel* AddCell(QGridLayout* grid, int row, int column, const QString& text = {}) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  grid->addWidget(label, row, column);
  return label;
}

// Headings take row 0, which is why the data rows below are placed at index + 1.
void AddHeading(QGridLayout* grid, int column, const QString& text) {
  QLabel* heading = AddCell(grid, 0, column, text);
  SetTone(heading, Tone::kQuiet);
}

}  // namespace

// The run's port: every report is posted to the window's thread and applied there while the run
// goes on; byte counts only go into the list's counter, which the window's timer reads. Calls
// come from the run's thread and the lists' threads at once; none waits.
class CSyncWindow::Port : public SyncPort {
 public:
  Port(CSyncWindow* window, ReportChannel reports)
      : m_window(window), m_reports(std::move(reports)) {}

  void KindStarted(RecordKind kind, int waiting) override {
    Apply([kind, waiting](CSyncWindow& w) { w.OnKindStarted(kind, waiting); });
  }
  void RecordAccepted(RecordKind kind, int accepted, int waiting) override {
    Apply([=](CSyncWindow& w) { w.OnRecordAccepted(kind, accepted, waiting); });
  }
  void KindFinished(RecordKind kind, int uploaded, const Status& why) override {
    // `why` is a reference into the run's thread. Capturing with [=] copies the Status itself, so
    // the call can run after KindFinished has returned.
    Apply([=](CSyncWindow& w) { w.OnKindFinished(kind, uploaded, why); });
  }
  // Keeps one path, the last reported, for OnRunEnded to show once for the whole run.
  void JournalUnwritable(const std::string& path) override {
    Apply([path](CSyncWindow& w) { w.m_unwritableJournal = path; });
  }
  // Changes the row's state text and nothing else; the kind's next report writes over it.
  void WaitingForOtherUpload(RecordKind kind, std::optional<RecordKind> other) override {
    Apply([kind, other](CSyncWindow& w) {
      SetRowText(w.m_kinds[static_cast<std::size_t>(kind)].state,
                 QString::fromStdString(WaitingForUploadText(other, QtTranslate())), Tone::kPlain);
    });
  }
  // An outcome with nothing to say must not be stored: a single entry in m_notes is enough to make
  // OnRunEnded open a box.
  void RecordNote(RecordKind, const UploadOutcome& outcome) override {
    Apply([outcome](CSyncWindow& w) {
      if (std::string note = UploadNoteText(outcome, QtTranslate()); !note.empty()) {
        w.m_notes.push_back(std::move(note));
      }
    });
  }
  void ListProgress(int index, BlacklistProgress code) override {
    Apply([index, code](CSyncWindow& w) { w.OnListProgress(index, code); });
  }
  // Writes past the channel, straight into the window, so the window must outlive the run's
  // threads. The value is stored, not added, so a count overwritten by a reset is put right by the
  // next call. Relaxed order is enough because no other data is read on the strength of this
  // number.
  void ListBytes(int index, std::int64_t received, std::int64_t) override {
    if (index < 0 || index >= kLists) return;
    m_window->m_transfers[static_cast<std::size_t>(index)].received.store(
        received, std::memory_order_relaxed);
  }
  void ListFailed(int index, const Status& why) override {
    Apply([index, why](CSyncWindow& w) { w.OnListFailed(index, why); });
  }

 private:
  // The posted call holds the window's pointer, not the Port's: the Port lives on the run's stack
  // and may be gone before the last reports are applied. The pointer stays good because a closed
  // channel runs no more calls. Post's answer is ignored, as a dropped report has no one left to
  // see it.
  template <class Report>
  void Apply(Report report) {
    m_reports.Post([window = m_window, report = std::move(report)] { report(*window); });
  }

  CSyncWindow* m_window;
  ReportChannel m_reports;
};

// BuildSyncPage comes before the connections because it makes most of the widgets they name.
// EnterState also needs m_close, and the device selector is filled last, when everything it
// updates exists.
CSyncWindow::CSyncWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("设备同步"));
  setFont(TemplateFont(DialogFont::kSong9pt));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);

  m_pages = new QTabWidget(this);
  m_pages->setObjectName("pages");
  auto* syncPage = new QWidget;
  BuildSyncPage(syncPage);
  m_pages->addTab(syncPage, tr("设备同步(&Y)"));
  m_journal = new CJournalPage;
  m_pages->addTab(m_journal, tr("上传记录(&J)"));

  m_close = new QPushButton(tr("退出(&C)"));
  m_close->setObjectName("close");
  // Without this Qt makes each push button of a dialog a candidate for Enter; here keyPressEvent
  // alone decides what Enter does.
  m_close->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(m_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addLayout(bottom);

  m_transferTimer = new QTimer(this);
  // Four redraws a second, however often the byte counters change.
  m_transferTimer->setInterval(250);
  connect(m_transferTimer, &QTimer::timeout, this, &CSyncWindow::ShowTransfers);
  connect(m_close, &QPushButton::clicked, this, &CSyncWindow::reject);
  connect(m_start, &QPushButton::clicked, this, &CSyncWindow::StartSync);
  connect(m_stop, &QPushButton::clicked, this, &CSyncWindow::RequestStop);
  connect(m_refresh, &QPushButton::clicked, this, &CSyncWindow::RefillDeviceSelector);
  connect(m_drive, &QComboBox::activated, this, &CSyncWindow::OnDeviceChosen);
  // Entering the idle state again works out afresh whether Start is enabled. The test keeps a
  // toggle during a run from unlocking the window.
  connect(m_allDevices, &QCheckBox::toggled, this, [this] {
    if (m_state == State::kIdle) EnterState(State::kIdle);
  });
  m_mounts = new MountTableWatcher(this);
  connect(m_mounts, &MountTableWatcher::changed, this, &CSyncWindow::OnMountTableChanged);

  // Wide rather than tall: both tables side by side leave room on a 1024×700 screen. Never
  // larger than the screen (1280×800 at 1.5× leaves 853×533) with the title bar the window
  // manager adds once the window is shown.
  const QSize room = screen()->availableGeometry().size() - kFrameAllowance;
  // The later steps win. With a size hint below 860×520 and 853×533 available, room is 837×485:
  // the size is first raised to 860×520, then cut to 837×485. The minimum size hint comes last, so
  // the contents are not squeezed below it.
  resize(sizeHint().expandedTo(QSize(860, 520)).boundedTo(room).expandedTo(minimumSizeHint()));
  EnterState(State::kIdle);
  m_start->setFocus();
  RefillDeviceSelector();
}

// Builds the widgets without parents; they get theirs when the layouts that hold them are
// installed on `page` or on a group box. Row labels carry their index in the object name, such as
// "kind-0-state", in the order of RecordKind and of the lists.
void CSyncWindow::BuildSyncPage(QWidget* page) {
  auto* deviceRow = new QHBoxLayout;
  auto* driveLabel = new QLabel(tr("设备："));
  deviceRow->addWidget(driveLabel);
  m_drive = new CDeviceDriveCombo;
  driveLabel->setBuddy(m_drive);
  m_drive->setObjectName("drive");
  m_drive->setMinimumWidth(220);
  deviceRow->addWidget(m_drive);
  m_refresh = new QPushButton(tr("刷新(&R)"));
  m_refresh->setObjectName("device-refresh");
  deviceRow->addWidget(m_refresh);
  m_allDevices = new QCheckBox(tr("全部设备(&A)"));
  m_allDevices->setObjectName("all-devices");
  m_allDevices->setToolTip(tr("依次同步插在这台电脑上的每一台手持设备"));
  // Hidden explicitly, because StartSync asks isHidden(); OfferAllDevices shows it once there is a
  // choice to offer.
  m_allDevices->hide();
  deviceRow->addWidget(m_allDevices);
  deviceRow->addStretch();

  auto* kinds = new QGroupBox(tr("待上传记录"));
  auto* kindGrid = new QGridLayout(kinds);
  AddHeading(kindGrid, 0, tr("类型"));
  AddHeading(kindGrid, 1, tr("设备上"));
  AddHeading(kindGrid, 2, tr("同步结果"));
  for (int k = 0; k < kRecordKindCount; ++k) {
    KindRow& row = m_kinds[static_cast<std::size_t>(k)];
    AddCell(kindGrid, k + 1, 0, KindName(static_cast<RecordKind>(k)));
    row.waiting = AddCell(kindGrid, k + 1, 1);
    row.waiting->setObjectName(QString("kind-%1-waiting").arg(k));
    row.state = AddCell(kindGrid, k + 1, 2);
    row.state->setObjectName(QString("kind-%1-state").arg(k));
  }
  // The empty row below the last kind takes the spare height, so the kind rows stay together at
  // the top.
  kindGrid->setRowStretch(kRecordKindCount + 1, 1);
  kindGrid->setColumnStretch(2, 1);

  auto* lists = new QGroupBox(tr("黑名单"));
  auto* listGrid = new QGridLayout(lists);
  AddHeading(listGrid, 0, tr("名称"));
  AddHeading(listGrid, 1, tr("设备上的版本"));
  AddHeading(listGrid, 2, tr("同步结果"));
  for (int i = 0; i < kLists; ++i) {
    ListRow& row = m_lists[static_cast<std::size_t>(i)];
    AddCell(listGrid, i + 1, 0, ListName(i));
    row.copy = AddCell(listGrid, i + 1, 1);
    row.copy->setObjectName(QString("list-%1-copy").arg(i));
    row.state = AddCell(listGrid, i + 1, 2);
    row.state->setObjectName(QString("list-%1-state").arg(i));
  }
  listGrid->setColumnStretch(2, 1);
  // Room for the longest state, so the rows do not shift while the lists come in.
  const int stateWidth = fontMetrics().horizontalAdvance(
      QString::fromStdString(BlacklistStatusText(BlacklistProgress::kDownloading, QtTranslate())) +
      " 999.9 MiB");
  listGrid->setColumnMinimumWidth(2, stateWidth);
  kindGrid->setColumnMinimumWidth(2, stateWidth);
  // Rows close together, so that the window fits a small screen at 1.5×.
  for (QGridLayout* grid : {kindGrid, listGrid}) grid->setVerticalSpacing(kRowSpacing);

  auto* tables = new QHBoxLayout;
  tables->addWidget(kinds, 1);
  tables->addWidget(lists, 1);

  auto* result = new QGroupBox(tr("同步结果"));
  auto* resultLayout = new QVBoxLayout(result);
  m_summary = new QLabel(tr("【开始同步】依次上传每一类待上传记录，然后下载当天的 8 个黑名单。"));
  m_summary->setObjectName("summary");
  m_summary->setTextFormat(Qt::PlainText);
  m_summary->setWordWrap(true);
  // A Tab stop the officer can see (a caret) and a screen reader can read.
  m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_summary->setFocusPolicy(Qt::StrongFocus);
  m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A stopped run names every kind and list left: the box scrolls rather than grow the window.
  auto* scroll = new QScrollArea;
  scroll->setWidget(m_summary);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // the text takes the focus, not its unseen frame
  scroll->setMinimumHeight(fontMetrics().lineSpacing() * 3);
  resultLayout->addWidget(scroll);

  m_start = new QPushButton(tr("开始同步(&S)"));
  m_start->setObjectName("start");
  m_stop = new QPushButton(tr("停止(&T)"));
  m_stop->setObjectName("stop");
  for (QPushButton* button : {m_refresh, m_start, m_stop}) button->setAutoDefault(false);
  auto* actions = new QHBoxLayout;
  actions->addWidget(m_start);
  actions->addWidget(m_stop);
  actions->addStretch();

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(deviceRow);
  layout->addLayout(tables);
  layout->addWidget(result, 1);
  layout->addLayout(actions);
}

// Filling the selector from code does not emit `activated`, which Qt sends for a user's choice, so
// OnDeviceChosen is called here by hand.
void CSyncWindow::RefillDeviceSelector() {
  FillDeviceDriveCombo(m_drive, GetDezDbPath, {});
  OfferAllDevices();
  OnDeviceChosen();
}

// Counts the entries that hold the database file, not all entries: two drives of which one is a
// handheld leave the box hidden. The tick is removed along with the box, so it does not come back
// set when a second handheld appears later.
void CSyncWindow::OfferAllDevices() {
  int handhelds = 0;
  for (int i = 0; i < m_drive->count(); ++i) {
    const std::string root = m_drive->itemData(i).toString().toStdString();
    if (!root.empty() && HoldsDeviceFile(root, GetDezDbPath())) ++handhelds;
  }
  m_allDevices->setVisible(handhelds > 1);
  if (handhelds <= 1) m_allDevices->setChecked(false);
}

// Empties the states, which hides their labels, and puts a dash where ShowSummary will write
// counts and dates. The summary line then depends on whether a device is selected.
void CSyncWindow::ClearRunShown() {
  for (KindRow& row : m_kinds) {
    row.reported = false;
    SetRowText(row.state, {}, Tone::kPlain);
    SetRowText(row.waiting, "—", Tone::kQuiet);
  }
  for (ListRow& row : m_lists) {
    row.reported.reset();
    row.why = Status();
    SetRowText(row.state, {}, Tone::kPlain);
    SetRowText(row.copy, "—", Tone::kQuiet);
  }
  m_summary->setText(m_drive->CurrentRoot().empty()
                         ? tr("未找到手持设备：请用数据线连接手持设备，连接后它会出现在上面的“设备”中。")
                         : tr("【开始同步】依次上传每一类待上传记录，同时下载当天的 8 个黑名单。"));
}

// Choosing the same device again keeps the last run's states and summary and blanks the counts and
// dates, which are about to be read again. An empty root is tested separately: before any device
// was shown m_shownRoot is empty too, and the hint to connect one would otherwise not appear.
void CSyncWindow::OnDeviceChosen() {
  const std::string root = m_drive->CurrentRoot();
  // Whatever an earlier run showed was about another device, or another moment.
  if (root != m_shownRoot || root.empty()) {
    m_shownRoot = root;
    ClearRunShown();
  } else {
    for (KindRow& row : m_kinds) SetRowText(row.waiting, "—", Tone::kQuiet);
    for (ListRow& row : m_lists) SetRowText(row.copy, "—", Tone::kQuiet);
  }
  m_start->setEnabled(m_state == State::kIdle && !root.empty());
  ReadSummary();
}

// Reads the device on a job thread, as its files may be slow. The layout and today's date are
// worked out here, on the window's thread, and moved into the job. With no device the signal goes
// out at once and the rows stay as the caller left them.
void CSyncWindow::ReadSummary() {
  // Each reading takes a new number, and ShowSummary drops answers with an older one. If reading 3
  // is for one device and the user picks another, starting reading 4, a late answer 3 cannot fill
  // the new device's rows. The number rises even without a device, which cancels a reading under
  // way.
  const unsigned reading = ++m_reading;
  const std::string root = m_drive->CurrentRoot();
  if (root.empty()) {
    emit summaryShown();
    return;
  }
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), reading, device = MakeDeviceLayout(root),
                  today = GetTodayText()](std::stop_token) {
      DeviceSummary summary = SummarizeDevice(device, today);
      reports.Post([this, reading, summary = std::move(summary)] { ShowSummary(reading, summary); });
    });
  } catch (const std::system_error&) {
    // No thread: the rows keep what they showed until the next reading.
  }
}

void CSyncWindow::ShowSummary(unsigned reading, const DeviceSummary& summary) {
  // A run under way shows its own states; it reads the device again when it ends.
  if (reading != m_reading || m_state != State::kIdle) return;
  for (int k = 0; k < kRecordKindCount; ++k) {
    const WaitingCount& waiting = summary.waiting[static_cast<std::size_t>(k)];
    QLabel* label = m_kinds[static_cast<std::size_t>(k)].waiting;
    // A count that could not be read is shown as such, with the reason as tooltip, so it is not
    // mistaken for zero waiting records.
    if (!waiting.why.ok()) {
      SetRowText(label, tr("无法读取"), Tone::kAttention, Words(waiting.why));
    } else {
      SetRowText(label, tr("%1 条待上传").arg(waiting.count),
                 waiting.count > 0 ? Tone::kPlain : Tone::kQuiet);
    }
  }
  for (int i = 0; i < kLists; ++i) {
    const ListCopy& copy = summary.lists[static_cast<std::size_t>(i)];
    QLabel* label = m_lists[static_cast<std::size_t>(i)].copy;
    if (!copy.present) {
      SetRowText(label, tr("设备上没有"), Tone::kAttention);
      continue;
    }
    // The copy's time of modification in the computer's local time, to the minute; whether it
    // counts as today's was settled by the reading.
    const QString when =
        QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(copy.modified))
            .toString("yyyy-MM-dd HH:mm");
    if (copy.today) {
      SetRowText(label, tr("%1（今日）").arg(when), Tone::kDone);
    } else {
      SetRowText(label, tr("%1（非今日）").arg(when), Tone::kAttention);
    }
  }
  emit summaryShown();
}

// Collects the roots first, then clears what the last run left, and starts one job that takes the
// devices one after another. The early returns come before any state changes, so a refused start
// leaves the last run's texts in place.
void CSyncWindow::StartSync() {
  if (m_state != State::kIdle) return;
  std::vector<std::string> roots;
  // isHidden rather than isVisible: isVisible is also false when the box is merely on a page that
  // is not in front.
  if (!m_allDevices->isHidden() && m_allDevices->isChecked()) {
    for (int i = 0; i < m_drive->count(); ++i) {
      const std::string root = m_drive->itemData(i).toString().toStdString();
      // The file is looked for again, since a device may have been unplugged after the selector
      // was filled. With several devices such an entry is passed over without a word; a single
      // chosen device gets a message instead.
      if (!root.empty() && HoldsDeviceFile(root, GetDezDbPath())) roots.push_back(root);
    }
  } else if (const std::string root = m_drive->CurrentRoot(); !root.empty()) {
    if (!HoldsDeviceFile(root, GetDezDbPath())) {
      ShowMessageBox(this, tr("未找到数据库文件，请确认设备与电脑已连接好"), tr("提示"));
      return;
    }
    roots.push_back(root);
  }
  if (roots.empty()) {
    ShowMessageBox(this, tr("未找到手持设备：请用数据线连接手持设备后再同步。"), tr("提示"));
    return;
  }
  ++m_reading;  // a reading still under way would show the device as it was before the run
  // From here to m_runDevices the run's collected results are reset. OnDeviceEnded adds to them
  // device by device, so they must be cleared per run and not per device.
  m_unwritableJournal.clear();
  m_notes.clear();
  m_runReport.clear();
  m_runDetails.clear();
  m_runFailed = false;
  m_runDevices = static_cast<int>(roots.size());
  m_summary->setText(tr("正在同步..."));
  // Held from now on, not only from the run's first report.
  EnterState(State::kSyncing);
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), roots](std::stop_token stop) {
      Port port(this, reports);
      for (const std::string& root : roots) {
        // A stop between two devices skips the rest, which then get no section in the report.
        // During a device RunSync has the same token.
        if (stop.stop_requested()) break;
        // Posted before RunSync, so the rows are reset before this device's first report is
        // applied. The root is copied into the call, as it may run when the loop has moved on.
        reports.Post([this, root] { OnDeviceStarted(root); });
        SyncResult result = RunSync(port, root, stop);
        reports.Post([this, root, result = std::move(result)] { OnDeviceEnded(root, result); });
      }
      // Posted after a stop too: it is what unlocks the window. Coming last in the channel, it
      // finds the results of all devices that ran already collected.
      reports.Post([this] { OnRunEnded(); });
    });
  } catch (const std::system_error&) {
    // Idle has to come first, because OnDeviceChosen enables Start in that state alone.
    EnterState(State::kIdle);
    OnDeviceChosen();
    ShowMessageBox(this, tr("同步失败，请重新同步"), tr("错误"));
  }
}

void CSyncWindow::OnDeviceStarted(const std::string& root) {
  // The rows show the device on its way.
  if (m_drive->CurrentRoot() != root) {
    const int index = m_drive->findData(QString::fromStdString(root));
    // Does not emit `activated`, so moving the selector along starts no reading in the middle of
    // the run.
    if (index >= 0) m_drive->setCurrentIndex(index);
  }
  // Marks the rows as this device's, so that choosing it again after the run keeps the states
  // shown.
  m_shownRoot = root;
  for (KindRow& row : m_kinds) {
    row.total = 0;
    row.reported = false;
    SetRowText(row.state, tr("等待"), Tone::kQuiet);
  }
  for (int i = 0; i < kLists; ++i) {
    ListRow& row = m_lists[static_cast<std::size_t>(i)];
    row.reported.reset();
    row.why = Status();
    m_transfers[static_cast<std::size_t>(i)].received = 0;
    SetRowText(row.state, tr("等待"), Tone::kQuiet);
  }
  if (m_runDevices > 1) {
    m_summary->setText(tr("正在同步 %1...").arg(QString::fromStdString(DeviceLabel(root))));
  }
}

// Does nothing unless a run is in progress and not yet stopping, so repeated calls are harmless.
// The window becomes idle when OnRunEnded arrives, not here.
void CSyncWindow::RequestStop() {
  if (m_state != State::kSyncing) return;
  EnterState(State::kStopping);
  m_summary->setText(tr("正在停止：正在上传的记录得到服务器的回答后停止..."));
  m_jobs.RequestStop();
}

// The one place that sets m_state and locks or frees the controls with it. Stop works while
// syncing and not while stopping, so it can be pressed once per run.
void CSyncWindow::EnterState(State state) {
  m_state = state;
  const bool idle = state == State::kIdle;
  for (QWidget* working : {static_cast<QWidget*>(m_drive), static_cast<QWidget*>(m_refresh),
                           static_cast<QWidget*>(m_allDevices), static_cast<QWidget*>(m_close)}) {
    working->setEnabled(idle);
  }
  m_start->setEnabled(idle && (!m_drive->CurrentRoot().empty() ||
                               (!m_allDevices->isHidden() && m_allDevices->isChecked())));
  m_stop->setEnabled(state == State::kSyncing);
  // A widget that is disabled loses the focus, and a run disables most of them. Once idle, the
  // focus goes to a button that can take it, so the keyboard keeps working.
  if (idle && (!focusWidget() || !focusWidget()->isEnabled())) {
    (m_start->isEnabled() ? m_start : m_close)->setFocus();
  }
}

void CSyncWindow::SettleKindsBefore(int kind) {
  // The run takes the kinds in order and says nothing of one with no record waiting: a kind
  // passed over without a word had none.
  for (int k = 0; k < kind && k < kRecordKindCount; ++k) {
    // `kind` itself is left alone. If the first report is for kind 2, kinds 0 and 1 are marked as
    // having no records; a kind already reported keeps its text.
    KindRow& row = m_kinds[static_cast<std::size_t>(k)];
    if (row.reported) continue;
    row.reported = true;
    SetRowText(row.state, tr("无待上传记录"), Tone::kQuiet);
  }
}

void CSyncWindow::OnKindStarted(RecordKind kind, int waiting) {
  SettleKindsBefore(static_cast<int>(kind));
  KindRow& row = m_kinds[static_cast<std::size_t>(kind)];
  row.reported = true;
  row.total = waiting;
  SetRowText(row.waiting, tr("%1 条待上传").arg(waiting), Tone::kPlain);
  SetRowText(row.state, tr("正在上传 (0/%1)").arg(waiting), Tone::kPlain);
}

void CSyncWindow::OnRecordAccepted(RecordKind kind, int accepted, int waiting) {
  SetRowText(m_kinds[static_cast<std::size_t>(kind)].state,
             tr("正在上传 (%1/%2)").arg(accepted).arg(waiting), Tone::kPlain);
}

// Goes through ShowKindEnd as OnDeviceEnded does, so the final result repeats the same wording
// instead of changing the row.
void CSyncWindow::OnKindFinished(RecordKind kind, int uploaded, const Status& why) {
  SettleKindsBefore(static_cast<int>(kind));
  m_kinds[static_cast<std::size_t>(kind)].reported = true;
  KindSyncResult result;
  result.waiting = m_kinds[static_cast<std::size_t>(kind)].total;
  result.uploaded = uploaded;
  result.why = why;
  ShowKindEnd(kind, result);
}

// A stop is told apart from a failure, since the user asked for it: it stays in the plain tone.
// Stopped after 3 uploads, the row names the 3; stopped before the first, it shows the reason
// alone. No error and no uploads means there was nothing to send.
void CSyncWindow::ShowKindEnd(RecordKind kind, const KindSyncResult& result) {
  QLabel* state = m_kinds[static_cast<std::size_t>(kind)].state;
  if (result.why.ok()) {
    if (result.uploaded > 0) {
      SetRowText(state, tr("已上传 %1 条").arg(result.uploaded), Tone::kDone);
    } else {
      SetRowText(state, tr("无待上传记录"), Tone::kQuiet);
    }
  } else if (IsStop(result.why)) {
    SetRowText(state,
               result.uploaded > 0 ? tr("已停止，已上传 %1 条").arg(result.uploaded)
                                   : Words(result.why),
               Tone::kPlain, Words(result.why));
  } else {
    SetRowText(state, tr("未完成，已上传 %1 条").arg(result.uploaded), Tone::kAttention,
               Words(result.why));
  }
}

void CSyncWindow::OnListProgress(int index, BlacklistProgress code) {
  if (index < 0 || index >= kLists) return;
  // Stored before ShowListState, which draws from this field; ShowTransfers also finds the lists
  // being downloaded by it.
  m_lists[static_cast<std::size_t>(index)].reported = code;
  if (code == BlacklistProgress::kDownloading) {
    // A list that starts downloading again counts from zero, not from where the earlier attempt
    // ended.
    m_transfers[static_cast<std::size_t>(index)].received = 0;
    if (!m_transferTimer->isActive()) m_transferTimer->start();
  }
  ShowListState(index);
}

// Stores the reason without redrawing. The failure code that follows shows it as the tooltip, so
// the reason has to be reported first; OnDeviceEnded sets it again from the final result.
void CSyncWindow::OnListFailed(int index, const Status& why) {
  if (index < 0 || index >= kLists) return;
  m_lists[static_cast<std::size_t>(index)].why = why;
}

// Draws the row from its last code, its reason and its byte counter. It is called for reports, for
// timer ticks and at the device's end, and leaves a row without a code untouched.
void CSyncWindow::ShowListState(int index) {
  const ListRow& row = m_lists[static_cast<std::size_t>(index)];
  if (!row.reported) return;
  const BlacklistProgress code = *row.reported;
  const QString text = QString::fromStdString(BlacklistStatusText(code, QtTranslate()));
  switch (code) {
    case BlacklistProgress::kSucceeded:
      SetRowText(row.state, text, Tone::kDone);
      return;
    case BlacklistProgress::kDownloadFailed:
    case BlacklistProgress::kUpdateFailed:
      if (row.why.code() == StatusCode::kStopped) {
        SetRowText(row.state, Words(row.why), Tone::kPlain);  // the old copy stays, as asked
      } else {
        SetRowText(row.state, text, Tone::kAttention, Words(row.why));
      }
      return;
    case BlacklistProgress::kDownloading: {
      const std::int64_t received =
          m_transfers[static_cast<std::size_t>(index)].received.load(std::memory_order_relaxed);
      SetRowText(row.state, text + " " + TransferText(received), Tone::kPlain);
      return;
    }
    case BlacklistProgress::kUpdating:
    case BlacklistProgress::kCleaning:
      SetRowText(row.state, text, Tone::kPlain);
      return;
  }
}

void CSyncWindow::ShowTransfers() {
  bool downloading = false;
  for (int i = 0; i < kLists; ++i) {
    // An empty optional is unequal to any code, so lists not yet reported are passed over as well.
    if (m_lists[static_cast<std::size_t>(i)].reported != BlacklistProgress::kDownloading) continue;
    downloading = true;
    ShowListState(i);
  }
  // The timer stops itself on the first tick without a download; OnListProgress starts it again
  // with the next one.
  if (!downloading) m_transferTimer->stop();
}

// Writes the final result over what the progress reports left, including rows that had none, then
// adds this device's part to the run's report.
void CSyncWindow::OnDeviceEnded(const std::string& root, const SyncResult& result) {
  m_transferTimer->stop();
  for (int k = 0; k < kRecordKindCount; ++k) {
    ShowKindEnd(static_cast<RecordKind>(k), result.kinds[static_cast<std::size_t>(k)]);
  }
  for (int i = 0; i < kLists; ++i) {
    ListRow& row = m_lists[static_cast<std::size_t>(i)];
    const ListSyncResult& list = result.lists[static_cast<std::size_t>(i)];
    // A list without an end never got as far as a result: it shows its reason or, if there is
    // none, the words for a stop.
    if (list.end) {
      row.reported = list.end;
      row.why = list.why;
      ShowListState(i);
    } else {
      row.reported.reset();
      SetRowText(row.state, Words(list.why.ok() ? Status(StatusCode::kStopped) : list.why),
                 Tone::kPlain);
    }
  }
  SyncCircumstances circumstances;
  circumstances.uploadServer = GetUploadServer();
  circumstances.downloadServer = GetDownloadIp() + ":" + GetDownloadPort();
  // Checked after the device's run, so the report can tell a device that was unplugged from other
  // failures.
  circumstances.deviceGone = !HoldsDeviceFile(root, GetDezDbPath());
  const SyncReport report = MakeSyncReport(result, circumstances, QtTranslate());
  // One failed device marks the whole run as failed, even if later ones go well.
  m_runFailed = m_runFailed || !result.ok();
  // One section per device when there are several, headed by its name.
  const QString device = QString::fromStdString(DeviceLabel(root));
  // Figures and headlines go into the window's summary; details are kept for the message box. With
  // several devices the figures and each detail line carry the device's name, while headlines
  // follow their device's figures without it.
  m_runReport << (m_runDevices > 1 ? tr("%1：%2").arg(device, QString::fromStdString(report.figures))
                                   : QString::fromStdString(report.figures));
  for (const std::string& headline : report.headlines) {
    m_runReport << QString::fromStdString(headline);
  }
  for (const std::string& line : report.details) {
    m_runDetails << (m_runDevices > 1 ? tr("%1：%2").arg(device, QString::fromStdString(line))
                                      : QString::fromStdString(line));
  }
}

void CSyncWindow::OnRunEnded() {
  m_transferTimer->stop();
  QStringList lines = m_runReport;
  if (!m_unwritableJournal.empty()) {
    lines << tr("上传记录日志无法写入：%1").arg(QString::fromStdString(m_unwritableJournal));
  }
  // Each record the server may now hold twice, or that came back from a copy, by name: an
  // administrator removes the copy at the server.
  constexpr std::size_t kNotesShown = 10;
  for (std::size_t i = 0; i < m_notes.size() && i < kNotesShown; ++i) {
    lines << QString::fromStdString(m_notes[i]);
  }
  // With 13 notes, 10 are listed and this line speaks of the other 3.
  if (m_notes.size() > kNotesShown) {
    lines << tr("（另有 %1 条，见上传日志）").arg(m_notes.size() - kNotesShown);
  }
  const QString text = lines.join('\n');
  m_summary->setText(text);
  // Must come before the steps below: OnMountTableChanged would put itself off again in any other
  // state, and ShowSummary would drop the new reading.
  EnterState(State::kIdle);
  // Set by StopJobsAndClose. The window closes without another reading or a box, which would hold
  // up the closing.
  if (m_closeWhenEnded) {
    QDialog::reject();
    return;
  }
  // What the run changed: the counts and dates afresh (the rows keep the run's states), the
  // journal's new lines.
  ReadSummary();
  m_journal->Reload();
  if (m_mountsChangedWhileBusy) {
    // Cleared before the call, which acts on the device list as it now is, however many changes
    // came during the run.
    m_mountsChangedWhileBusy = false;
    OnMountTableChanged();
  }
  // A run that ended well says so in the window alone; one that did not, or that has something
  // to say of a record, also in a box, its details behind a button.
  if (m_runFailed || !m_notes.empty() || !m_unwritableJournal.empty()) {
    ShowMessageBox(this, text, tr("提示"), m_runDetails.join('\n'));
  }
  emit syncFinished();
}

// During a run the change is only noted, as refilling the selector would disturb the rows in use;
// OnRunEnded makes up for it.
void CSyncWindow::OnMountTableChanged() {
  if (m_closeWhenEnded) return;
  if (m_state != State::kIdle) {
    m_mountsChangedWhileBusy = true;
    return;
  }
  const std::string chosen = m_drive->CurrentRoot();
  // The chosen device stays chosen while it is there; another appearing joins the list.
  if (!chosen.empty() && HoldsDeviceFile(chosen, GetDezDbPath())) {
    m_drive->SetRoots(ListDeviceRoots());
    // Found again by its root, not its index: a device added above the chosen one would move it
    // from index 0 to 1. No reading is started, so the rows keep what they show.
    m_drive->setCurrentIndex(m_drive->findData(QString::fromStdString(chosen)));
    OfferAllDevices();
    return;
  }
  RefillDeviceSelector();
}

// Asked by both ways out: reject, which the Close button and Escape reach, and closeEvent for the
// title bar. While a run goes on it refuses and says why.
bool CSyncWindow::MayClose() {
  if (m_state == State::kIdle) return true;
  ShowMessageBox(this, tr("正在处理，请待处理完毕后再退出"), tr("提示"));
  return false;
}

void CSyncWindow::reject() {
  if (MayClose()) QDialog::reject();
}

void CSyncWindow::closeEvent(QCloseEvent* event) {
  if (MayClose()) {
    // QDialog's handler calls reject() in turn, which asks MayClose a second time; the window is
    // idle by then, so no message appears.
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

// Enter presses the focused push button and does nothing elsewhere. It is not passed on, because
// QDialog would look for a default button to press. Other keys keep QDialog's handling, Escape
// among them.
void CSyncWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
    button->click();
  }
}

// Closes without asking the user. When idle it closes at once; otherwise it asks the run to stop
// and returns, and OnRunEnded does the closing. If the run is already stopping, RequestStop does
// nothing and the flag alone is enough.
void CSyncWindow::StopJobsAndClose() {
  if (m_state == State::kIdle) {
    QDialog::reject();
    return;
  }
  m_closeWhenEnded = true;
  RequestStop();
}

}  // namespace tavrel::gui
