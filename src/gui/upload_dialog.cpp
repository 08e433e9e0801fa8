/*
 * Lets the user choose a device drive and a kind of record, lists that kind's waiting records and
 * uploads them. Listing and upload run as jobs on m_jobs; a job reports through a Port, whose
 * calls are posted to the dialog and applied there in order. m_state is set before a job starts
 * and goes back to idle with its last report, and the working controls are held in between. A
 * finished upload starts a fresh listing before its result box is shown. Closing and changes of
 * the mount table wait until the dialog is idle.
 */
#include "upload_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <system_error>

#include "artwork.h"
#include "config/device_layout.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "job_texts.h"
#include "message_box.h"
#include "qt_translate.h"
#include "record_list_model.h"
#include "record_view_dialog.h"
#include "record_view_keys.h"
#include "status_text.h"
#include "upload_notes.h"
#include "upload/upload_jobs.h"
#include "util/text.h"

namespace tavrel::gui {

namespace {

constexpr DialogFont kFont = DialogFont::kShellDlg8pt;

struct Column {
  // Only marked for translation here; RebuildListColumns translates it when it fills the header.
  const char* title;
  int width;  // pixels; 0 hides the column
};

// The tables stand in the order of RecordKind, whose values 0 to 4 are also the radio buttons' ids
// in m_kinds. A kind outside that range gets the empty list instead of reading past the array.
// Both are function statics, so the returned reference outlives the call.
const std::vector<Column>& ColumnsOf(int kind) {
  static const std::vector<Column> kColumns[kRecordKindCount] = {
      {
        {QT_TRANSLATE_NOOP("UploadList", "车辆编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "车牌号"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "车主姓名"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "车辆品牌"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "车身主色"), 70},
        {QT_TRANSLATE_NOOP("UploadList", "车辆类型"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "发动机号"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "车架号"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "使用性质"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "采集人"), 60},
        {QT_TRANSLATE_NOOP("UploadList", "采集时间"), 120},
      },
      {
        {QT_TRANSLATE_NOOP("UploadList", "人员编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "车辆编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "人员类别"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "姓名"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "性别"), 40},
        {QT_TRANSLATE_NOOP("UploadList", "出生日期"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "民族"), 60},
        {QT_TRANSLATE_NOOP("UploadList", "身份证号"), 130},
        {QT_TRANSLATE_NOOP("UploadList", "户籍地址"), 200},
        {QT_TRANSLATE_NOOP("UploadList", "现住地址"), 200},
        {QT_TRANSLATE_NOOP("UploadList", "联系电话"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "采集人"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "采集时间"), 120},
      },
      {
        {QT_TRANSLATE_NOOP("UploadList", "物品编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "车辆编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "物品种类"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "数量"), 40},
        {QT_TRANSLATE_NOOP("UploadList", "单位"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "毒品类别"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "采集人"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "采集时间"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "物品描述"), 200},
      },
      {
        {QT_TRANSLATE_NOOP("UploadList", "人员编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "身份证号"), 130},
        {QT_TRANSLATE_NOOP("UploadList", "姓名"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "性别"), 40},
        {QT_TRANSLATE_NOOP("UploadList", "出生日期"), 100},
        {QT_TRANSLATE_NOOP("UploadList", "民族"), 60},
        {QT_TRANSLATE_NOOP("UploadList", "现住地址"), 200},
        {QT_TRANSLATE_NOOP("UploadList", "核查人"), 60},
        {QT_TRANSLATE_NOOP("UploadList", "核查时间"), 120},
      },
      {
        {QT_TRANSLATE_NOOP("UploadList", "核查编号"), 0},
        {QT_TRANSLATE_NOOP("UploadList", "车牌号"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "车主姓名"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "车辆类型"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "车辆品牌"), 80},
        {QT_TRANSLATE_NOOP("UploadList", "车身主色"), 70},
        {QT_TRANSLATE_NOOP("UploadList", "发动机号"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "车架号"), 120},
        {QT_TRANSLATE_NOOP("UploadList", "核查人"), 60},
        {QT_TRANSLATE_NOOP("UploadList", "核查时间"), 120},
      },
  };
  static const std::vector<Column> kNone;
  return kind >= 0 && kind < kRecordKindCount ? kColumns[kind] : kNone;
}

QString KindName(int kind) { return QString::fromStdString(KindText(kind, QtTranslate())); }

// The label is made 2 pixels taller at the top and at the bottom: a rect 16 high gives a label 20
// high around the same centre. Plain text keeps markup in a text from being interpreted. With id 0
// the label gets no object name.
QLabel* AddStatic(QWidget* parent, const QString& text, QRect rect, int id = 0) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(rect.adjusted(0, -2, 0, 2));
  if (id) label->setObjectName(QString::number(id));
  return label;
}

// The id in decimal becomes the object name, by which SetWorkingControlsEnabled finds the button
// again.
QPushButton* AddButton(QWidget* parent, int id, const QString& text, QRect rect) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::number(id));
  button->setGeometry(rect);
  return button;
}

}  // namespace

// A job's port: each report is posted to the dialog's thread and applied there, in order, while
// the job goes on. Created on the job's thread; `m_dialog` is only used in the posted calls, which
// run only while the dialog exists.
class CDlgUpload::Port : public UploadJobPort {
 public:
  // The kind is fixed when the job starts, so SetCount words its text for the job's own kind and
  // need not read the dialog's m_nKind.
  Port(CDlgUpload* dialog, ReportChannel reports, RecordKind kind)
      : m_dialog(dialog), m_reports(std::move(reports)), m_kind(kind) {}

  void QueryProgress(QueryCode code) override {
    Apply([code](CDlgUpload& dialog) { dialog.OnQueryProgress(code); });
  }
  void ClearList() override {
    Apply([](CDlgUpload& dialog) { dialog.m_model->Clear(); });
  }
  // The job goes on while the call waits in the queue, so the call owns both vectors. It is
  // mutable because it moves them on into the model, which works once per call.
  void InsertRowsOnTop(std::vector<ListRow> rows, std::vector<std::int64_t> rowids) override {
    Apply([rows = std::move(rows), rowids = std::move(rowids)](CDlgUpload& dialog) mutable {
      dialog.m_model->InsertRowsOnTop(std::move(rows), std::move(rowids));
    });
  }
  void SetCount(int count) override {
    Apply([count, kind = m_kind](CDlgUpload& dialog) {
      dialog.SetCountText(QString::fromStdString(PendingCountText(count, kind, QtTranslate())));
    });
  }
  void UploadProgress(UploadCode code, int number) override {
    Apply([code, number](CDlgUpload& dialog) { dialog.OnUploadProgress(code, number); });
  }
  // Kept until kFinished arrives, where OnUploadProgress takes the reason and the record to select
  // from it. It therefore has to be reported before kFinished.
  void UploadStopped(const UploadOutcome& outcome) override {
    Apply([outcome](CDlgUpload& dialog) { dialog.m_stoppedAt = outcome; });
  }
  // Records settled without settledBefore are only counted and share one line of the result box.
  void SettledFromJournal(const UploadOutcome& outcome) override {
    Apply([outcome](CDlgUpload& dialog) {
      // A database put back from a copy is worth a line of its own.
      if (outcome.settledBefore) dialog.m_notes.push_back(UploadNoteText(outcome, QtTranslate()));
      else ++dialog.m_settledFromJournal;
    });
  }
  void MaybeSentTwice(const UploadOutcome& outcome) override {
    Apply([outcome](CDlgUpload& dialog) {
      dialog.m_notes.push_back(UploadNoteText(outcome, QtTranslate()));
    });
  }
  void WaitingForOtherUpload(std::optional<RecordKind> other) override {
    Apply([other](CDlgUpload& dialog) {
      // The label holds the gist; the whole sentence is its tooltip.
      dialog.SetCountText(CDlgUpload::tr("正在等待另一个上传"),
                          QString::fromStdString(WaitingForUploadText(other, QtTranslate())));
    });
  }
  // A later report replaces an earlier one, so the result box names one path.
  void JournalUnwritable(const std::string& path) override {
    Apply([path](CDlgUpload& dialog) { dialog.m_unwritableJournal = path; });
  }

 private:
  template <class Report>
  void Apply(Report report) {
    // The dialog pointer is copied into the call instead of capturing this: the Port is a local of
    // the job's function and may be gone by the time the call runs.
    m_reports.Post([dialog = m_dialog, report = std::move(report)]() mutable { report(*dialog); });
  }

  CDlgUpload* m_dialog;
  ReportChannel m_reports;
  RecordKind m_kind;  // the kind the job lists or uploads
};

// Builds the controls at dialog-unit positions, connects them, then opens on kind 0 with a first
// listing. The object names given here are what SetWorkingControlsEnabled looks up, so an id
// changed here has to change there too.
CDlgUpload::CDlgUpload(QWidget* parent)
    : CTemplateDialog(parent, {tr("Orlisk-采集信息上传"), kFont, 400, 318, kUploadBanner}) {
  // Template order, which is also the tab order.
  (new QGroupBox(tr("第一步：选择设备在电脑上的盘符"), this))
      ->setGeometry(DluRect(kFont, 3, 42, 393, 32));
  QLabel* driveLabel = AddStatic(this, tr("设备盘符："), DluRect(kFont, 9, 58, 41, 8));
  m_drive = new CDeviceDriveCombo(this);
  driveLabel->setBuddy(m_drive);
  m_drive->setObjectName("1002");
  const QRect driveRect = DluRect(kFont, 49, 56, 48, 188);
  // Position and width come from the template rect, but the height is the combo's own size hint;
  // the 188 units of the rect are not used.
  m_drive->setGeometry(driveRect.x(), driveRect.y(), driveRect.width(), m_drive->sizeHint().height());
  QPushButton* refresh = AddButton(this, 1003, tr("刷新(&R)"), DluRect(kFont, 99, 55, 50, 15));
  QLabel* hint = AddStatic(this, tr("< 点击【刷新】按钮可自动识别设备盘符 >"),
                           DluRect(kFont, 154, 58, 152, 8), 1040);
  QPalette red = hint->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  hint->setPalette(red);
  (new QGroupBox(tr("第三步：点击【上传】按钮上传信息"), this))
      ->setGeometry(DluRect(kFont, 3, 116, 393, 181));
  m_count = AddStatic(this, tr("共 0 条待上传记录"), DluRect(kFont, 5, 303, 95, 8), 1005);
  m_upload = AddButton(this, 1006, tr("上传(&U)"), DluRect(kFont, 282, 299, 55, 16));
  m_exit = AddButton(this, 1007, tr("退出(&C)"), DluRect(kFont, 342, 299, 55, 16));
  (new QGroupBox(tr("第二步：查询未上传信息"), this))->setGeometry(DluRect(kFont, 3, 81, 393, 28));
  AddStatic(this, tr("上传信息类型："), DluRect(kFont, 9, 95, 57, 8));
  m_kinds = new QButtonGroup(this);
  // A radio carries two numbers: id becomes its object name, while kind is its id in the group, so
  // idClicked delivers the record kind directly.
  auto addKind = [this](int id, int kind, const QString& text, QRect rect) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(QString::number(id));
    radio->setGeometry(rect);
    m_kinds->addButton(radio, kind);
    return radio;
  };
  QWidget* car = addKind(1008, 0, tr("车辆信息"), DluRect(kFont, 66, 95, 48, 10));
  QWidget* person = addKind(1009, 1, tr("人员信息"), DluRect(kFont, 125, 95, 48, 10));
  QWidget* article = addKind(1010, 2, tr("物品信息"), DluRect(kFont, 184, 95, 48, 10));
  m_model = new RecordListModel(this);
  m_list = new QTableView(this);
  m_list->setObjectName("1011");
  m_list->setAccessibleName(tr("待上传记录"));
  m_list->setGeometry(DluRect(kFont, 5, 126, 390, 170));
  m_list->setModel(m_model);
  QWidget* checkPerson = addKind(1021, 3, tr("人员核查记录"), DluRect(kFont, 243, 95, 64, 10));
  QWidget* checkCar = addKind(1022, 4, tr("车辆核查记录"), DluRect(kFont, 318, 95, 64, 10));
  QPushButton* hidden = AddButton(this, 1043, tr("一键上传(&A)"), DluRect(kFont, 344, 285, 52, 16));
  hidden->hide();
  m_progress = new QProgressBar(this);
  m_progress->setObjectName("1004");
  m_progress->setGeometry(DluRect(kFont, 109, 301, 163, 12));
  m_progress->setTextVisible(false);
  // Not in the template: the free end of the device row, in line with 退出 below. Its id is the
  // download dialog's 停止.
  m_stop = AddButton(this, 1054, tr("停止(&T)"), DluRect(kFont, 342, 55, 50, 15));
  // Nothing runs yet; from here on EnterState switches this button, which is enabled only in
  // kUploading.
  m_stop->setEnabled(false);
  QWidget* order[] = {m_drive, refresh, m_stop, m_upload, m_exit, car, person, article,
                      m_list, checkPerson, checkCar};
  // Creation order would put m_stop last and the radios behind 退出's neighbours as they were made,
  // so the chain is set pair by pair. This places m_stop third, straight after 刷新.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Push buttons in a QDialog are auto-default unless told otherwise, and one of them would then
  // act and be drawn as the default button.
  for (QPushButton* button : {refresh, m_stop, m_upload, m_exit}) button->setAutoDefault(false);

  connect(refresh, &QPushButton::clicked, this, [this] {
    FillDeviceDriveCombo(m_drive, GetDezDbPath, [this] {
      RebuildListColumns();
      StartPendingQuery();
    });
  });
  // activated comes only from a choice made by the user, so refilling the combo from code does not
  // start a listing through this connection. Choosing the same drive again does list it afresh.
  connect(m_drive, &QComboBox::activated, this, [this] {
    RebuildListColumns();
    StartPendingQuery();
  });
  connect(m_kinds, &QButtonGroup::idClicked, this, [this](int kind) {
    // An arrow key clicks the next radio before it moves the focus there, and the listing started
    // below holds the radios first: the focus would then come back to the radio just left.
    if (auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        focused && focused->group() == m_kinds) {
      m_kinds->button(kind)->setFocus(Qt::TabFocusReason);
    }
    // Set before the two calls below, which both read m_nKind to pick the columns and the kind to
    // list.
    m_nKind = kind;
    RebuildListColumns();
    StartPendingQuery();
  });
  connect(m_upload, &QPushButton::clicked, this, &CDlgUpload::StartUpload);
  connect(m_stop, &QPushButton::clicked, this, &CDlgUpload::StopUpload);
  connect(m_exit, &QPushButton::clicked, this, &CDlgUpload::reject);
  OfferRecordView(m_list, [this](int row) { OnRowActivated(row); });
  m_mounts = new MountTableWatcher(this);
  connect(m_mounts, &MountTableWatcher::changed, this, &CDlgUpload::OnDeviceRootsChanged);

  // The dialog opens: kind 0, the device's drive and its query, then the columns. The query
  // job's first report can only be carried out once the dialog runs its event loop, so no row
  // reaches the list before the columns are rebuilt below.
  m_kinds->button(0)->setChecked(true);
  m_drive->setFocus();  // the first control with a tab stop
  FillDeviceDriveCombo(m_drive, GetDezDbPath, [this] {
    RebuildListColumns();
    StartPendingQuery();
  });
  // The bar belongs to uploads: it appears with UploadCode::kStarted and is hidden again when the
  // run ends.
  m_progress->hide();
  // Sets up the columns whether or not the callback above has run, so the list has its header even
  // without a device.
  RebuildListColumns();
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setShowGrid(true);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setTabKeyNavigation(false);  // Tab leaves the list for the next control
  m_list->verticalHeader()->hide();
  m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height follows the font with 4 pixels to spare: a font 13 pixels high gives rows of 17.
  // The fixed resize mode keeps the user from changing it.
  m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
  m_list->horizontalHeader()->setHighlightSections(false);
}

// Hands the model the titles of the current kind, the hidden columns included, so that a column
// number means the same in the Column table, the model and the view.
void CDlgUpload::RebuildListColumns() {
  const std::vector<Column>& columns = ColumnsOf(m_nKind);
  QStringList titles;
  for (const Column& column : columns) {
    titles << QCoreApplication::translate("UploadList", column.title);
  }
  m_model->Reset(titles);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    // Set both ways, because the same column number can be hidden for one kind and shown for
    // another: column 1 has width 0 for kind 1 but is 80 pixels wide for kind 0.
    m_list->setColumnHidden(c, columns[static_cast<std::size_t>(c)].width == 0);
    if (columns[static_cast<std::size_t>(c)].width > 0) {
      m_list->setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
    }
  }
}

// Starts a listing of the current kind from the chosen drive. Without a drive, or when the drive
// lacks the database, it shows a box and starts no job, leaving state and list as they were.
// OnUploadProgress relies on this and checks IsBusy() afterwards to learn whether a listing is
// under way.
void CDlgUpload::StartPendingQuery() {
  const std::string root = TrimWhiteSpace(m_drive->CurrentRoot());
  if (root.empty()) {
    ShowMessageBox(this, tr("请选择设备盘符"), tr("提示"));
    return;
  }
  // The collected-records database marks the device for every kind, the check kinds too.
  if (!HoldsDeviceFile(root, GetDezDbPath())) {
    ShowMessageBox(this, tr("未找到数据库文件，请确认设备与电脑已连接好"), tr("提示"));
    return;
  }
  const DeviceLayout device = MakeDeviceLayout(root);
  const auto kind = static_cast<RecordKind>(m_nKind);
  // The job works on copies of the device layout and the kind taken now. It ignores its stop
  // token, so a stop request does not cut a listing short; a closing dialog waits for the
  // listing's final report.
  StartJob(State::kListing,
           [this, reports = m_jobs.reports(), device, kind](std::stop_token) {
             Port port(this, reports, kind);
             PendingQueryJob(&port, device, kind);
           },
           tr("查询%1失败，请重新查询").arg(KindName(m_nKind)));
}

// Uploads the records the list holds at this moment, not a fresh reading of the device; an empty
// list is refused before anything starts.
void CDlgUpload::StartUpload() {
  if (m_model->rowCount() == 0) {
    ShowMessageBox(this, tr("没有未上传记录%1").arg(KindName(m_nKind)), tr("提示"));
    return;
  }
  const std::string root = TrimWhiteSpace(m_drive->CurrentRoot());
  if (root.empty()) {
    // Records listed from a device no longer chosen: without a root nothing could be read safely.
    ShowMessageBox(this, tr("请选择设备盘符"), tr("提示"));
    return;
  }
  const DeviceLayout device = MakeDeviceLayout(root);
  const auto kind = static_cast<RecordKind>(m_nKind);
  // What the reports of the last run left behind has to go before the new job can post its own.
  // Otherwise the result box would count and name records of both runs.
  m_stoppedAt.reset();
  m_unwritableJournal.clear();
  m_settledFromJournal = 0;
  m_notes.clear();
  // The rows are captured by value, so the job keeps its own set whatever happens to the model
  // meanwhile. The stop token is passed on to UploadJob, which is how a stop request reaches a
  // running upload.
  StartJob(State::kUploading,
           [this, reports = m_jobs.reports(), device, kind,
            rows = m_model->Records()](std::stop_token stop) {
             Port port(this, reports, kind);
             UploadJob(&port, device, kind, rows, std::move(stop));
           },
           tr("上传%1失败，请重新上传").arg(KindName(m_nKind)));
}

// Enters the given state and starts the job, returning true only if a thread took it. A standard
// library thread that cannot be created throws std::system_error; failureText is then shown.
bool CDlgUpload::StartJob(State state, std::function<void(std::stop_token)> job,
                          const QString& failureText) {
  // A closing dialog takes on nothing new. Entering another state here would also lose kClosing,
  // by which JobEnded knows that it has to close the dialog.
  if (m_state == State::kClosing) return false;
  // Held from now on, not only from the job's first report: an input event handled before that
  // report could otherwise start a second job.
  EnterState(state);
  try {
    m_jobs.Start(std::move(job));
    return true;
  } catch (const std::system_error&) {
    // A job that never started sends no final report, so nothing else would release the controls.
    EnterState(State::kIdle);
    ShowMessageBox(this, failureText, tr("错误"));
    return false;
  }
}

// Acts only on a running upload, so a second call finds kStopping and does nothing. The dialog
// does not become idle here: that happens when the job reports its end.
void CDlgUpload::StopUpload() {
  if (m_state != State::kUploading) return;
  EnterState(State::kStopping);
  SetCountText(tr("正在停止..."));
  m_jobs.RequestStop();
}

// The single place where m_state changes. The working controls are switched only when busy turns
// to idle or back; holding them twice in a row would overwrite the remembered focus with wherever
// it went during the first hold.
void CDlgUpload::EnterState(State state) {
  const bool wasBusy = IsBusy();
  m_state = state;
  if (IsBusy() != wasBusy) SetWorkingControlsEnabled(!IsBusy());
  // After the others: holding them never moves the focus onto it.
  m_stop->setEnabled(m_state == State::kUploading);
}

// Holds or releases the controls that must not be used during a job. Qt moves the focus away from
// a control that gets disabled, so the focus before the hold is remembered and given back on
// release. The list and 停止 are not among the ids: the list stays usable, and EnterState looks
// after 停止.
void CDlgUpload::SetWorkingControlsEnabled(bool enabled) {
  if (!enabled) m_focusBeforeHold = focusWidget();
  for (int id : {1002, 1003, 1008, 1010, 1009, 1022, 1021, 1006, 1007}) {
    findChild<QWidget*>(QString::number(id))->setEnabled(enabled);
  }
  if (!enabled) {
    // Read after the disabling, so it is the place Qt moved the focus to, not one the user chose.
    m_focusWhileHeld = focusWidget();
    return;
  }
  // The focus goes back only if it is still where the hold left it. If the user has moved it
  // during the job, for example by clicking into the list, it stays there.
  if (m_focusBeforeHold && focusWidget() == m_focusWhileHeld) m_focusBeforeHold->setFocus();
  m_focusBeforeHold.clear();
  m_focusWhileHeld.clear();
}

// Only kStarted leaves the job running; the other codes are final and fall through to the
// selection and JobEnded.
void CDlgUpload::OnQueryProgress(QueryCode code) {
  m_progress->hide();
  switch (code) {
    case QueryCode::kStarted:
      SetCountText(tr("正在查询，请稍后..."));
      return;
    case QueryCode::kDone:
      break;  // the job has set the count text
    case QueryCode::kOpenFailed:
    case QueryCode::kNoMemory:
      SetCountText(tr("共 0 条未上传信息"));
      break;
  }
  // The id comes from an upload that stopped at a record. If that record is no longer in the list,
  // RowOf gives a negative row and nothing is selected. The id is dropped either way, or a later
  // listing would select by it.
  if (!m_selectAfterQuery.empty()) {
    if (const int row = m_model->RowOf(m_selectAfterQuery); row >= 0) {
      m_list->selectRow(row);
      m_list->scrollTo(m_model->index(row, 0));
    }
    m_selectAfterQuery.clear();
  }
  // Comes last because it may close the dialog or, after a deferred change of the mount table,
  // begin another listing.
  JobEnded();
}

// Applies an upload report. For kAccepted, number is how far the run has come; for kFinished it is
// the figure the result text is made from, and a negative one lets the reason of the stop be
// added.
void CDlgUpload::OnUploadProgress(UploadCode code, int number) {
  // StartUpload took the run's records from this same list, so its row count serves as the total
  // of the bar and of the text.
  const int items = m_model->rowCount();
  switch (code) {
    case UploadCode::kStarted:
      m_progress->show();
      m_progress->setRange(0, items);
      m_progress->reset();  // empty until the first record is in
      return;
    case UploadCode::kNothing:
      m_progress->hide();
      // Back to idle before the box opens, so the controls are not held while it is read.
      JobEnded();
      ShowMessageBox(this, tr("无未上传%1").arg(KindName(m_nKind)), tr("提示"));
      return;
    case UploadCode::kAccepted:
      m_progress->setValue(number);
      // While stopping, the bar still moves on but the text 正在停止... stays. Otherwise the third of
      // 12 records would show as 正在上传(3/12)...
      if (m_state != State::kStopping) {
        SetCountText(tr("正在上传(%1/%2)...").arg(number).arg(items));
      }
      return;
    case UploadCode::kFinished:
      break;
  }
  m_progress->hide();
  // The program is ending: JobEnded closes the dialog, and neither a fresh listing nor a result
  // box may come in between.
  if (m_state == State::kClosing) {
    JobEnded();
    return;
  }
  // Idle has to come first: if StartPendingQuery then finds no device, the dialog is left usable,
  // and the IsBusy() test below can tell that no listing began.
  EnterState(State::kIdle);
  // The list is read afresh with what still waits; a record that stopped the run is selected.
  if (m_stoppedAt) m_selectAfterQuery = m_stoppedAt->id;
  // The new listing does not touch m_stoppedAt, m_notes and the other results, which only
  // StartUpload clears, so the text below can still be built from them.
  StartPendingQuery();
  if (!IsBusy()) {  // the device went during the run: no listing follows
    m_selectAfterQuery.clear();
    LookAtDeferredRootChange();
  }
  // This path does not go through JobEnded, so the signal is emitted here. A listing started above
  // emits it once more when it ends.
  emit jobFinished();
  const Translate& translate = QtTranslate();
  const StatusCode why = m_stoppedAt ? m_stoppedAt->reason.code() : StatusCode::kOk;
  // A stop the officer asked for is no failure to try again.
  const bool stopped = why == StatusCode::kStoppedNothingSent ||
                       why == StatusCode::kStoppedAfterMarked ||
                       why == StatusCode::kStoppedAfterDeleted;
  QString text = stopped ? tr("上传已停止")
                         : QString::fromStdString(UploadResultText(
                               number, static_cast<RecordKind>(m_nKind), translate));
  // The reason is added only when the run reports a negative number and a record stopped it with a
  // status that is not ok.
  if (number < 0 && m_stoppedAt && !m_stoppedAt->reason.ok()) {
    text += "\n" + QString::fromStdString(StatusText(m_stoppedAt->reason, translate));
  }
  if (m_settledFromJournal > 0) {
    text += "\n" + tr("其中 %1 条此前已被服务器接受，本次只在设备上补记，未重复发送")
                      .arg(m_settledFromJournal);
  }
  // Each record the server may now hold twice, or that came back from a copy, by name: an
  // administrator removes the copy at the server.
  constexpr std::size_t kNotesShown = 10;
  for (std::size_t i = 0; i < m_notes.size() && i < kNotesShown; ++i) {
    text += "\n" + QString::fromStdString(m_notes[i]);
  }
  // With 13 notes the box shows ten lines and then one line for the other 3; with exactly ten this
  // line is left out.
  if (m_notes.size() > kNotesShown) {
    text += "\n" + tr("（另有 %1 条，见上传日志）").arg(m_notes.size() - kNotesShown);
  }
  if (!m_unwritableJournal.empty()) {
    text += "\n" + tr("上传记录日志无法写入：%1").arg(QString::fromStdString(m_unwritableJournal));
  }
  ShowMessageBox(this, text, tr("提示"));
}

// Shortens the text with an ellipsis to fit the label. The tooltip is whole if given; otherwise it
// is the full text when that was shortened, and empty when it fits, which also removes the tooltip
// of an earlier text.
void CDlgUpload::SetCountText(const QString& text, const QString& whole) {
  const QString shown =
      m_count->fontMetrics().elidedText(text, Qt::ElideRight, m_count->contentsRect().width());
  m_count->setText(shown);
  m_count->setToolTip(!whole.isEmpty() ? whole : shown == text ? QString() : text);
}

// Ends a job from its last report. The closing flag is read first because EnterState overwrites
// kClosing.
void CDlgUpload::JobEnded() {
  const bool closing = m_state == State::kClosing;
  EnterState(State::kIdle);
  emit jobFinished();
  if (closing) {
    // Calls the base class directly, since the closing was already decided. The return keeps a
    // deferred mount change from starting a listing in a dialog that has just closed.
    QDialog::reject();
    return;
  }
  LookAtDeferredRootChange();
}

// However many changes came during a job, they lead to one look. The flag is cleared before the
// call, so a change noted while that call is at work is kept for the next time.
void CDlgUpload::LookAtDeferredRootChange() {
  if (m_rootsChangedWhileBusy && !IsBusy()) {
    m_rootsChangedWhileBusy = false;
    OnDeviceRootsChanged();
  }
}

// Closes at once when idle. Otherwise the dialog stays open in kClosing until the job's last
// report reaches JobEnded, so a report still on its way finds the dialog there.
void CDlgUpload::StopJobsAndClose() {
  if (!IsBusy()) {
    QDialog::reject();
    return;
  }
  EnterState(State::kClosing);
  m_jobs.RequestStop();
}

// Three cases once idle: no drive chosen, so look for one; the chosen drive no longer holds the
// database, so look for another; the drive is still good, so the list and its selection are left
// alone.
void CDlgUpload::OnDeviceRootsChanged() {
  if (IsBusy()) {
    m_rootsChangedWhileBusy = true;  // looked at once the job has ended
    return;
  }
  const std::string selected = m_drive->CurrentRoot();
  if (selected.empty()) {
    // A device that appeared is taken as 刷新 would take it.
    FillDeviceDriveCombo(m_drive, GetDezDbPath, [this] {
      RebuildListColumns();
      StartPendingQuery();
    });
    return;
  }
  if (!HoldsDeviceFile(selected, GetDezDbPath())) {
    // The device went: another that remains is taken as 刷新 would take it; with none, its
    // records are no longer there to send.
    FillDeviceDriveCombo(m_drive, GetDezDbPath, [this] {
      RebuildListColumns();
      StartPendingQuery();
    });
    if (m_drive->CurrentRoot().empty()) {
      // Index -1 leaves the combo without a choice. Setting it from code does not emit activated,
      // so no listing is tried for a missing device; columns and count are put back by hand
      // instead.
      m_drive->setCurrentIndex(-1);
      RebuildListColumns();
      SetCountText(tr("共 0 条待上传记录"));
    }
  }
}

// Opens the record of a row with the layout of the drive chosen now. A row number outside the
// list, such as -1, is ignored.
void CDlgUpload::OnRowActivated(int row) {
  if (row < 0 || row >= m_model->rowCount()) return;
  const std::string root = TrimWhiteSpace(m_drive->CurrentRoot());
  if (root.empty()) {
    // Rows of a device no longer chosen: their photos cannot be looked up.
    ShowMessageBox(this, tr("请选择设备盘符"), tr("提示"));
    return;
  }
  // Titles are taken from the model, not from the visible header, so hidden columns are included
  // and title and value keep the same index.
  QStringList titles;
  for (int c = 0; c < m_model->columnCount(); ++c) {
    titles << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  CRecordViewDialog view(this, MakeDeviceLayout(root),
                         static_cast<RecordKind>(m_nKind), titles, m_model->Row(row));
  view.exec();
}

// The shared closing rule, with a side effect: a refusal shows a box, so ask only when there is a
// real attempt to close.
bool CDlgUpload::MayClose() {
  if (!IsBusy()) return true;
  ShowMessageBox(this, tr("正在处理，请待处理完毕后再退出"), tr("提示"));
  return false;
}

void CDlgUpload::accept() {
  if (MayClose()) QDialog::accept();
}

// 退出 is connected here, and QDialog sends Escape here too. StopJobsAndClose and JobEnded bypass
// this override by calling the base class.
void CDlgUpload::reject() {
  if (MayClose()) QDialog::reject();
}

void CDlgUpload::closeEvent(QCloseEvent* event) {
  if (MayClose()) {
    // For a visible dialog the base class calls reject(), which asks MayClose() again; being idle,
    // it answers yes without a box.
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

}  // namespace tavrel::gui
