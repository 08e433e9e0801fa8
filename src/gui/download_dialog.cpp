#include "download_dialog.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <stop_token>
#include <system_error>

#include "artwork.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "download/download_job.h"
#include "download/room_plan.h"
#include "job_texts.h"
#include "message_box.h"
#include "qt_translate.h"
#include "status_text.h"
#include "util/text.h"

namespace tavrel::gui {

namespace {

constexpr DialogFont kFont = DialogFont::kShellDlg8pt;

// The dialog's controls of each list, in the order of kBlacklists.
constexpr std::array<int, 8> kListButtonIds = {1026, 1027, 1028, 1029, 1030, 1048, 1049, 1050};
constexpr std::array<int, 8> kStatusLabelIds = {1034, 1035, 1036, 1037, 1038, 1051, 1052, 1053};
static_assert(kListButtonIds.size() == kBlacklists.size());
// Their buttons' texts, in the same order.
constexpr std::array<const char*, 8> kListCaptions = {
    QT_TRANSLATE_NOOP("DownloadDialog", "[&1] 在逃人员库"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&2] 布控人员库"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&3] 被盗抢车辆"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&4] 布控车辆库"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&5] 查缉堵截库"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&6]吸毒人员库"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&7]重点上访库"),
    QT_TRANSLATE_NOOP("DownloadDialog", "[&8]重点人员库"),
};

enum class Kind { kGroup, kStatic, kStatus, kButton, kListButton, kCombo };

struct TemplateControl {
  int id;  // 0: no id
  Kind kind;
  const char* text;  // none for the list buttons (kListCaptions), status labels and the selector
  int x, y, width, height;
};

// Template 133 in template order, which is also the tab order.
constexpr TemplateControl kTemplate[] = {
    {0, Kind::kGroup, QT_TRANSLATE_NOOP("DownloadDialog", "第一步：选择设备在电脑上的盘符"), 3, 42, 374, 32},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "设备盘符："), 9, 58, 41, 8},
    {1002, Kind::kCombo, nullptr, 49, 56, 48, 144},
    {1003, Kind::kButton, QT_TRANSLATE_NOOP("DownloadDialog", "刷新(&R)"), 99, 55, 50, 15},
    {1040, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "< 点击【刷新】按钮可自动识别设备盘符 >"),
     154, 58, 154, 8},
    {0, Kind::kGroup, QT_TRANSLATE_NOOP("DownloadDialog", "第二步：下载黑名单"), 3, 81, 162, 156},
    {1026, Kind::kListButton, nullptr, 13, 94, 90, 16},
    {1027, Kind::kListButton, nullptr, 13, 112, 90, 16},
    {1028, Kind::kListButton, nullptr, 13, 129, 90, 16},
    {1029, Kind::kListButton, nullptr, 13, 147, 90, 16},
    {1030, Kind::kListButton, nullptr, 13, 164, 90, 16},
    {1007, Kind::kButton, QT_TRANSLATE_NOOP("DownloadDialog", "退出(&C)"), 323, 240, 54, 16},
    {1041, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "当前共有 8 个黑名单可供下载"), 6, 244, 105, 8},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "1、请先确保设备已与电脑连接好，然后再进行下载；"),
     179, 100, 189, 8},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "2、下载过程中请不要断开设备与电脑的连接；"),
     179, 124, 166, 8},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "3、下载过程中请不要关闭该对话框；"), 179, 148, 137, 8},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "5、黑名单每天更新一次，每天下载一次即可。"),
     179, 220, 180, 8},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "4、个别黑名单数据量较大，下载可能需要一段时间，"),
     179, 172, 189, 8},
    {0, Kind::kStatic, QT_TRANSLATE_NOOP("DownloadDialog", "请耐心等待；"), 191, 196, 49, 8},
    {1033, Kind::kButton, QT_TRANSLATE_NOOP("DownloadDialog", "重新下载(&D)"), 208, 240, 54, 16},
    {1034, Kind::kStatus, nullptr, 111, 99, 45, 8},
    {1035, Kind::kStatus, nullptr, 111, 116, 45, 8},
    {1036, Kind::kStatus, nullptr, 111, 134, 45, 8},
    {1037, Kind::kStatus, nullptr, 111, 152, 45, 8},
    {1038, Kind::kStatus, nullptr, 111, 169, 45, 8},
    {1039, Kind::kButton, QT_TRANSLATE_NOOP("DownloadDialog", "全部下载(&A)"), 266, 240, 54, 16},
    {0, Kind::kGroup, QT_TRANSLATE_NOOP("DownloadDialog", "注意事项"), 169, 81, 208, 156},
    {1048, Kind::kListButton, nullptr, 13, 182, 90, 16},
    {1049, Kind::kListButton, nullptr, 13, 200, 90, 16},
    {1050, Kind::kListButton, nullptr, 13, 218, 90, 16},
    {1051, Kind::kStatus, nullptr, 111, 187, 45, 8},
    {1052, Kind::kStatus, nullptr, 111, 204, 45, 8},
    {1053, Kind::kStatus, nullptr, 111, 222, 45, 8},
};

// The closed box; the template's 144 units are the height of the open list.
constexpr int kComboHeight = 14;
// A status label is drawn this many pixels taller on each side than its template line.
constexpr int kLabelPadding = 2;
// A list's transfer bar sits under its status label, in the nine pixels left above the next
// list's row (and the group's frame under the last), reaching to the group's inner edge.
constexpr int kBarRight = 163;
constexpr int kBarPixels = 9;
constexpr int kBarFontPixels = 8;
constexpr int kBarSteps = 1000;
// "停止": beside the working controls on the bottom row, left of "重新下载" and as large, in
// the free space the template leaves there.
constexpr TemplateControl kStop = {1054, Kind::kButton,
                                   QT_TRANSLATE_NOOP("DownloadDialog", "停止(&T)"), 150, 240, 54, 16};

const QColor kStatusColour(102, 102, 102);
const QColor kHintColour(255, 0, 0);
const QColor kUnnamedColour(51, 51, 51);

int IndexOf(const std::array<int, 8>& ids, int id) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) return static_cast<int>(i);
  }
  return -1;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// One of the codes a job sends.
bool IsJobReport(BlacklistProgress code) {
  switch (code) {
    case BlacklistProgress::kDownloading:
    case BlacklistProgress::kUpdating:
    case BlacklistProgress::kCleaning:
    case BlacklistProgress::kSucceeded:
    case BlacklistProgress::kDownloadFailed:
    case BlacklistProgress::kUpdateFailed:
      return true;
  }
  return false;
}

QString TemplateText(const char* text) {
  return QCoreApplication::translate("DownloadDialog", text);
}

QString NotDownloadedLabel() {
  return QString::fromStdString(NotDownloadedText(QtTranslate()));
}

QString SizeText(std::int64_t bytes) {
  return QString::fromStdString(ByteSizeText(bytes, QtTranslate()));
}

}  // namespace

// A list's transfer bar, its figures written on it: the bytes received and the list's size when
// both fit, the bytes received alone otherwise.
class TransferBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

  void SetFigures(const QString& whole, const QString& brief) {
    if (whole == m_whole && brief == m_brief) return;
    m_whole = whole;
    m_brief = brief;
    update();
  }

  // Shown also while the bar is busy, where QProgressBar itself shows nothing.
  QString text() const override {
    return fontMetrics().horizontalAdvance(m_whole) <= contentsRect().width() - 2 ? m_whole
                                                                                   : m_brief;
  }

 private:
  QString m_whole, m_brief;
};

// A list's job's port: state reports are posted to the dialog's thread and applied there while
// the job goes on; byte counts only go into the list's counters, which the dialog reads ten
// times a second (the dialog joins its jobs before the counters go).
class CDlgDownload::JobPort : public BlacklistJobPort {
 public:
  JobPort(CDlgDownload* dialog, ReportChannel reports, int index)
      : m_dialog(dialog), m_reports(std::move(reports)), m_index(index) {}

  void OnBlacklistProgress(BlacklistProgress code, int) override {
    m_reports.Post([dialog = m_dialog, index = m_index, code] {
      dialog->ApplyJobReport(index, code);
    });
  }

  void OnBlacklistFailed(int, const Status& why) override {
    m_reports.Post([dialog = m_dialog, index = m_index, why] {
      dialog->ApplyJobFailure(index, why);
    });
  }

  void OnTransferProgress(int index, std::int64_t received, std::int64_t total) override {
    if (index < 0 || index >= kLists) return;
    Transfer& transfer = m_dialog->m_transfers[static_cast<std::size_t>(index)];
    transfer.total.store(total, std::memory_order_relaxed);
    transfer.received.store(received, std::memory_order_relaxed);
  }

 private:
  CDlgDownload* m_dialog;
  ReportChannel m_reports;
  int m_index;
};

CDlgDownload::CDlgDownload(QWidget* parent)
    : CTemplateDialog(parent, {tr("Orlisk-黑名单下载"), kFont, 380, 259, kDownloadBanner}) {
  QWidget* previousInTabOrder = nullptr;
  QLabel* previousLabel = nullptr;  // a template's text names the control that follows it
  auto inTabOrder = [this, &previousInTabOrder](QWidget* widget) {
    if (previousInTabOrder) setTabOrder(previousInTabOrder, widget);
    previousInTabOrder = widget;
  };
  for (const TemplateControl& c : kTemplate) {
    const QRect rect = DluRect(kFont, c.x, c.y, c.width, c.height);
    QWidget* widget = nullptr;
    switch (c.kind) {
      case Kind::kGroup: {
        auto* group = new QGroupBox(TemplateText(c.text), this);
        group->setGeometry(rect);
        group->lower();  // a frame behind the controls it surrounds
        widget = group;
        break;
      }
      case Kind::kStatic:
      case Kind::kStatus: {
        auto* label =
            new QLabel(c.kind == Kind::kStatus ? NotDownloadedLabel() : TemplateText(c.text), this);
        label->setTextFormat(Qt::PlainText);
        // Room for the CJK glyphs' full height around the template's line.
        label->setGeometry(rect.adjusted(0, -kLabelPadding, 0, kLabelPadding));
        if (c.kind == Kind::kStatic) previousLabel = label;
        widget = label;
        break;
      }
      case Kind::kButton:
      case Kind::kListButton: {
        const int list = IndexOf(kListButtonIds, c.id);
        auto* button = new QPushButton(
            TemplateText(c.kind == Kind::kListButton ? kListCaptions[static_cast<std::size_t>(list)]
                                                     : c.text),
            this);
        button->setGeometry(rect);
        // No button is the default (see keyPressEvent).
        button->setAutoDefault(false);
        inTabOrder(button);
        if (list >= 0) m_listButtons[static_cast<std::size_t>(list)] = button;
        widget = button;
        break;
      }
      case Kind::kCombo:
        m_drive = new CDeviceDriveCombo(this);
        m_drive->setGeometry(DluRect(kFont, c.x, c.y, c.width, kComboHeight));
        if (previousLabel) previousLabel->setBuddy(m_drive);
        inTabOrder(m_drive);
        widget = m_drive;
        break;
    }
    if (c.id != 0) {
      widget->setObjectName(QString::number(c.id));
    } else {
      SetTextColour(widget, kUnnamedColour);
    }
    if (const int list = IndexOf(kStatusLabelIds, c.id); list >= 0) {
      m_statusLabels[static_cast<std::size_t>(list)] = static_cast<QLabel*>(widget);
      SetTextColour(widget, kStatusColour);
      auto* bar = new TransferBar(this);
      bar->setObjectName(widget->objectName() + "-transfer");
      const QRect line = DluRect(kFont, c.x, c.y, kBarRight - c.x, c.height);
      bar->setGeometry(line.x(), line.bottom() + kLabelPadding + 1, line.width(), kBarPixels);
      QFont small = bar->font();
      small.setPixelSize(kBarFontPixels);
      bar->setFont(small);
      bar->setAlignment(Qt::AlignCenter);
      bar->setTextVisible(true);
      bar->hide();
      m_transferBars[static_cast<std::size_t>(list)] = bar;
    }
  }
  auto* hint = findChild<QLabel*>("1040");
  SetTextColour(hint, kHintColour);
  m_refresh = findChild<QPushButton*>("1003");
  m_exit = findChild<QPushButton*>("1007");
  m_reset = findChild<QPushButton*>("1033");
  m_downloadAll = findChild<QPushButton*>("1039");

  m_stop = new QPushButton(TemplateText(kStop.text), this);
  m_stop->setObjectName(QString::number(kStop.id));
  m_stop->setGeometry(DluRect(kFont, kStop.x, kStop.y, kStop.width, kStop.height));
  m_stop->setAutoDefault(false);
  m_stop->setEnabled(false);
  setTabOrder(m_exit, m_stop);  // before "重新下载", which it stands beside

  m_transferTimer = new QTimer(this);
  m_transferTimer->setInterval(100);
  connect(m_transferTimer, &QTimer::timeout, this, &CDlgDownload::ShowTransfers);

  for (int i = 0; i < kLists; ++i) {
    connect(m_listButtons[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] {
      if (CheckDeviceReady()) StartList(i);
    });
  }
  connect(m_downloadAll, &QPushButton::clicked, this, &CDlgDownload::DownloadAll);
  connect(m_reset, &QPushButton::clicked, this, &CDlgDownload::Reset);
  connect(m_stop, &QPushButton::clicked, this, &CDlgDownload::StopLists);
  connect(m_refresh, &QPushButton::clicked, this, &CDlgDownload::RefillDeviceSelector);
  connect(m_exit, &QPushButton::clicked, this, &CDlgDownload::reject);

  m_mounts = new MountTableWatcher(this);
  connect(m_mounts, &MountTableWatcher::changed, this, &CDlgDownload::OnMountTableChanged);

  RefillDeviceSelector();
}

void CDlgDownload::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_drive->setFocus();  // the first control with a tab stop
}

void CDlgDownload::RefillDeviceSelector() { FillDeviceDriveCombo(m_drive, GetCheckDbPath, {}); }

bool CDlgDownload::CheckDeviceReady() {
  const std::string root = TrimWhiteSpace(m_drive->CurrentRoot());
  if (root.empty()) {
    ShowMessageBox(this, tr("请选择设备盘符"), tr("提示"));
    return false;
  }
  if (!HoldsDeviceFile(root, GetCheckDbPath())) {
    ShowMessageBox(this, tr("未找到黑名单目录，请确认设备上是否已正确安装了程序"), tr("提示"));
    return false;
  }
  return true;
}

void CDlgDownload::StartList(int index) {
  if (m_stopping) return;
  // Before the job can write them: whatever an earlier run left is not this one's.
  Transfer& transfer = m_transfers[static_cast<std::size_t>(index)];
  transfer.received.store(0, std::memory_order_relaxed);
  transfer.total.store(-1, std::memory_order_relaxed);
  // Lists on their way together share the device's room; the selector is held meanwhile, so
  // they are all on one device.
  if (!m_roomPlan || !JobsRunning()) m_roomPlan = DeviceRoomPlan::Make();
  BlacklistJobOptions options;
  options.room = m_roomPlan;
  m_roomPlan->Expect(index);
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), index, root = m_drive->CurrentRoot(),
                  options = std::move(options)](std::stop_token stop) {
      JobPort port(this, reports, index);
      BlacklistDownloadJob(port, index, root, std::move(stop), options);
    });
  } catch (const std::system_error&) {
    m_roomPlan->Leave(index);
    ShowMessageBox(this, tr("下载失败，请重新下载"), tr("错误"));
    return;
  }
  // In progress from now on, not only from the job's first report: the dialog could otherwise
  // be closed, or the list started twice, in between.
  ListState& list = m_lists[static_cast<std::size_t>(index)];
  list.starting = true;
  list.stopAsked = false;
  ShowList(index);
  ShowSharedControls();
}

void CDlgDownload::DownloadAll() {
  if (!CheckDeviceReady()) return;
  // Every list again, whatever its state; a device that went away meanwhile skips a list. The
  // dialog stays held until the last has started, also while a check's box is open.
  m_startingAll = true;
  for (int i = 0; i < kLists; ++i) {
    if (CheckDeviceReady()) StartList(i);
  }
  m_startingAll = false;
  ShowSharedControls();
}

void CDlgDownload::StopLists() {
  for (ListState& list : m_lists) {
    if (list.InProgress()) list.stopAsked = true;
  }
  m_jobs.RequestStop();
  ShowSharedControls();
}

void CDlgDownload::Reset() {
  for (int i = 0; i < kLists; ++i) {
    m_lists[static_cast<std::size_t>(i)] = ListState();
    ShowList(i);
    m_transferBars[static_cast<std::size_t>(i)]->hide();
  }
}

void CDlgDownload::ApplyJobReport(int index, BlacklistProgress code) {
  m_lists[static_cast<std::size_t>(index)].starting = false;
  OnBlacklistProgress(static_cast<int>(code), index);
  if (IsFinal(code) && m_stopping && !JobsRunning()) QDialog::reject();
}

void CDlgDownload::ApplyJobFailure(int index, const Status& why) {
  m_lists[static_cast<std::size_t>(index)].why = why;
}

void CDlgDownload::OnBlacklistProgress(int code, int index) {
  const auto progress = static_cast<BlacklistProgress>(code);
  if (!IsJobReport(progress)) return;
  if (index >= 0 && index < kLists) {
    ListState& list = m_lists[static_cast<std::size_t>(index)];
    if (progress == BlacklistProgress::kDownloading) list.why.reset();  // a new run's first word
    list.reported = progress;
    ShowList(index);
    ShowTransferStage(index, progress);
  } else if (!IsFinal(progress)) {
    m_unlistedInProgress = true;
  }
  if (IsFinal(progress)) m_unlistedInProgress = false;
  ShowSharedControls();
  emit progressApplied(code, index);
}

bool CDlgDownload::JobsRunning() const {
  return std::any_of(m_lists.begin(), m_lists.end(),
                     [](const ListState& list) { return list.InProgress(); });
}

bool CDlgDownload::IsBusy() const { return JobsRunning() || m_unlistedInProgress || m_startingAll; }

void CDlgDownload::ShowList(int index) {
  const auto k = static_cast<std::size_t>(index);
  const ListState& list = m_lists[k];
  m_listButtons[k]->setEnabled(list.MayStart());
  QLabel* label = m_statusLabels[k];
  if (!list.reported) {
    label->setText(NotDownloadedLabel());
  } else if (list.Stopped()) {
    label->setText(tr("已停止"));  // asked for, not a failure
  } else {
    label->setText(QString::fromStdString(BlacklistStatusText(*list.reported, QtTranslate())));
  }
  label->setToolTip(list.Failed() && !list.Stopped() && list.why
                        ? QString::fromStdString(StatusText(*list.why, QtTranslate()))
                        : QString());
}

void CDlgDownload::ShowSharedControls() {
  const bool busy = IsBusy();
  for (QWidget* shared : {static_cast<QWidget*>(m_drive), static_cast<QWidget*>(m_refresh),
                          static_cast<QWidget*>(m_exit), static_cast<QWidget*>(m_reset),
                          static_cast<QWidget*>(m_downloadAll)}) {
    shared->setEnabled(!busy);
  }
  m_stop->setEnabled(!m_stopping &&
                     std::any_of(m_lists.begin(), m_lists.end(), [](const ListState& list) {
                       return list.InProgress() && !list.stopAsked;
                     }));
  if (!busy && m_mountsChangedWhileBusy) {
    m_mountsChangedWhileBusy = false;
    QTimer::singleShot(0, this, &CDlgDownload::OnMountTableChanged);
  }
}

void CDlgDownload::ShowTransferStage(int index, BlacklistProgress progress) {
  const auto k = static_cast<std::size_t>(index);
  TransferBar* bar = m_transferBars[k];
  switch (progress) {
    case BlacklistProgress::kDownloading:
      ShowTransfer(index);
      bar->show();
      if (!m_transferTimer->isActive()) m_transferTimer->start();
      break;
    case BlacklistProgress::kUpdating:
      ShowTransfer(index);  // the fetch is complete: its last figures
      bar->setRange(0, kBarSteps);
      bar->setValue(kBarSteps);
      break;
    case BlacklistProgress::kCleaning:
    case BlacklistProgress::kSucceeded:
      break;
    case BlacklistProgress::kDownloadFailed:
    case BlacklistProgress::kUpdateFailed:
      bar->hide();
      break;
  }
}

void CDlgDownload::ShowTransfers() {
  bool downloading = false;
  for (int i = 0; i < kLists; ++i) {
    if (m_lists[static_cast<std::size_t>(i)].reported != BlacklistProgress::kDownloading) continue;
    downloading = true;
    ShowTransfer(i);
  }
  if (!downloading) m_transferTimer->stop();
}

void CDlgDownload::ShowTransfer(int index) {
  const auto k = static_cast<std::size_t>(index);
  const std::int64_t received = m_transfers[k].received.load(std::memory_order_relaxed);
  const std::int64_t total = m_transfers[k].total.load(std::memory_order_relaxed);
  TransferBar* bar = m_transferBars[k];
  QString whole = SizeText(received), tip = whole;
  if (received > 0 && total > 0) {
    bar->setRange(0, kBarSteps);
    bar->setValue(static_cast<int>(std::min(received, total) * kBarSteps / total));
    whole = QStringLiteral("%1 / %2").arg(SizeText(received), SizeText(total));
    tip = QStringLiteral("%1 (%2%)").arg(whole).arg(std::min(received, total) * 100 / total);
  } else if (received > 0) {
    bar->setRange(0, 0);  // moving while bytes come, of a size the server did not say
  } else {
    bar->setRange(0, kBarSteps);  // empty: not a byte yet
    bar->setValue(0);
  }
  bar->SetFigures(whole, SizeText(received));
  if (bar->toolTip() != tip) bar->setToolTip(tip);
}

void CDlgDownload::OnMountTableChanged() {
  if (m_stopping) return;
  if (IsBusy()) {
    m_mountsChangedWhileBusy = true;
    return;
  }
  FollowDeviceRoots(m_drive, GetCheckDbPath, {});
}

void CDlgDownload::reject() {
  if (!IsBusy()) {
    QDialog::reject();
  } else {
    ShowMessageBox(this, tr("正在下载，请待下载完毕后再退出"), tr("提示"));
  }
}

void CDlgDownload::StopJobsAndClose() {
  m_stopping = true;
  m_jobs.RequestStop();
  ShowSharedControls();
  if (!JobsRunning()) QDialog::reject();
}

}  // namespace tavrel::gui
