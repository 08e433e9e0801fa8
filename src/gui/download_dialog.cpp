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
#include "job_texts.h"
#include "message_box.h"
#include "qt_translate.h"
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
// A list's transfer bar: a slim bar under its status label, as wide as the label, in the
// free space above the next list's row.
constexpr int kBarGap = 10;
constexpr int kBarHeight = 3;
constexpr int kBarSteps = 1000;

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

QString TransferText(std::int64_t received, std::int64_t total) {
  QString text = received < 1024 * 1024
                     ? QString("%1 KiB").arg(received / 1024)
                     : QString("%1 MiB").arg(static_cast<double>(received) / 1048576.0, 0, 'f', 1);
  if (total > 0) text += QString(" (%1%)").arg(received * 100 / total);
  return text;
}

}  // namespace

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
        label->setGeometry(rect.adjusted(0, -2, 0, 2));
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
      auto* bar = new QProgressBar(this);
      bar->setObjectName(widget->objectName() + "-transfer");
      bar->setGeometry(DluRect(kFont, c.x, c.y + kBarGap, c.width, kBarHeight));
      bar->setTextVisible(false);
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
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), index,
                  root = m_drive->CurrentRoot()](std::stop_token stop) {
      JobPort port(this, reports, index);
      BlacklistDownloadJob(port, index, root, std::move(stop));
    });
  } catch (const std::system_error&) {
    ShowMessageBox(this, tr("下载失败，请重新下载"), tr("错误"));
    return;
  }
  // In progress from now on, not only from the job's first report: the dialog could otherwise
  // be closed, or the list started twice, in between.
  m_lists[static_cast<std::size_t>(index)].starting = true;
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

void CDlgDownload::OnBlacklistProgress(int code, int index) {
  const auto progress = static_cast<BlacklistProgress>(code);
  if (!IsJobReport(progress)) return;
  if (index >= 0 && index < kLists) {
    m_lists[static_cast<std::size_t>(index)].reported = progress;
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
  m_statusLabels[k]->setText(
      list.reported ? QString::fromStdString(BlacklistStatusText(*list.reported, QtTranslate()))
                    : NotDownloadedLabel());
}

void CDlgDownload::ShowSharedControls() {
  const bool busy = IsBusy();
  for (QWidget* shared : {static_cast<QWidget*>(m_drive), static_cast<QWidget*>(m_refresh),
                          static_cast<QWidget*>(m_exit), static_cast<QWidget*>(m_reset),
                          static_cast<QWidget*>(m_downloadAll)}) {
    shared->setEnabled(!busy);
  }
  if (!busy && m_mountsChangedWhileBusy) {
    m_mountsChangedWhileBusy = false;
    QTimer::singleShot(0, this, &CDlgDownload::OnMountTableChanged);
  }
}

void CDlgDownload::ShowTransferStage(int index, BlacklistProgress progress) {
  const auto k = static_cast<std::size_t>(index);
  QProgressBar* bar = m_transferBars[k];
  switch (progress) {
    case BlacklistProgress::kDownloading:
      m_transfers[k].received = 0;
      m_transfers[k].total = -1;
      bar->setRange(0, 0);  // busy until the size is known
      bar->setFormat(TransferText(0, -1));
      bar->setToolTip(bar->format());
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
  QProgressBar* bar = m_transferBars[k];
  if (total > 0) {
    bar->setRange(0, kBarSteps);
    bar->setValue(static_cast<int>(std::min(received, total) * kBarSteps / total));
  }
  const QString text = TransferText(received, total);
  if (bar->format() != text) {
    bar->setFormat(text);
    bar->setToolTip(text);
  }
}

void CDlgDownload::OnMountTableChanged() {
  if (m_stopping) return;
  if (IsBusy()) {
    m_mountsChangedWhileBusy = true;
    return;
  }
  const std::string chosen = m_drive->CurrentRoot();
  if (chosen.empty()) {
    RefillDeviceSelector();
    return;
  }
  const std::vector<std::string> roots = ListDeviceRoots();
  const bool listed = std::find(roots.begin(), roots.end(), chosen) != roots.end();
  if (listed && DirectoryExists(chosen)) return;
  RefillDeviceSelector();
  m_drive->setCurrentIndex(-1);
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
  if (!JobsRunning()) QDialog::reject();
}

}  // namespace tavrel::gui
