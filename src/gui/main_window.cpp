#include "main_window.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <system_error>
#include <vector>

#include "about_dialog.h"
#include "artwork.h"
#include "config/date_text.h"
#include "config/device_label.h"
#include "config/device_layout.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "device_drive_combo.h"
#include "device_hint.h"
#include "download_dialog.h"
#include "message_box.h"
#include "service/service_calls.h"
#include "settings_dialog.h"
#include "sync_window.h"
#include "upload_dialog.h"
#include "util/text.h"

namespace tavrel::gui {

namespace {

constexpr DialogFont kFont = DialogFont::kSong9pt;
constexpr unsigned kAboutCommand = 16;
// A root named in TAVREL_DEVICE_ROOTS comes and goes without the mount table saying so: the list
// of candidates is compared every few seconds. The device itself is looked at again now and then,
// for records another program uploaded meanwhile.
constexpr int kRootsCompareMs = 3000;
constexpr int kComparesPerLook = 10;

}  // namespace

CTavrelDlg::CTavrelDlg(QWidget* parent)
    : CTemplateDialog(parent, {tr("Orlisk-上传与下载 V1.0"), kFont, 480, 240, kMainBackground}) {
  setWindowIcon(AppIcon());

  auto addButton = [this](int id, const QString& text, int y) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::number(id));
    button->setGeometry(DluRect(kFont, 387, y, 80, 25));
    return button;
  };
  // Template order, which is also the tab order.
  QPushButton* exit = addButton(1045, tr("退 出(&E)"), 188);
  QPushButton* upload = addButton(1006, tr("采集信息上传(&U)"), 52);
  QPushButton* download = addButton(1032, tr("黑名单下载(&D)"), 86);
  QPushButton* settings = addButton(1023, tr("系统设置(&S)"), 120);
  m_serviceLine = new QLabel(this);
  m_serviceLine->setObjectName("1046");
  m_serviceLine->setGeometry(DluRect(kFont, 263, 227, 214, 11));
  m_serviceLine->setAlignment(Qt::AlignCenter);
  m_serviceLine->setTextFormat(Qt::PlainText);
  m_serviceLine->setAttribute(Qt::WA_TranslucentBackground);
  m_serviceLine->setStyleSheet("color: rgb(102, 102, 102); background: transparent;");
  QPushButton* about = addButton(1047, tr("关 于(&A)"), 154);
  // Above the template's buttons at their spacing, last in the tab order.
  QPushButton* sync = addButton(0, tr("一键同步(&Y)"), 18);
  sync->setObjectName("sync");
  setTabOrder(exit, upload);
  setTabOrder(upload, download);
  setTabOrder(download, settings);
  setTabOrder(settings, about);
  setTabOrder(about, sync);
  // Beside the service line, on the same pale strip, in the room the line leaves on its left.
  m_deviceHint = new QLabel(this);
  m_deviceHint->setObjectName("device-hint");
  m_deviceHint->setGeometry(DluRect(kFont, 6, 227, 254, 11));
  m_deviceHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_deviceHint->setTextFormat(Qt::PlainText);
  m_deviceHint->setAttribute(Qt::WA_TranslucentBackground);
  m_deviceHint->setStyleSheet("color: rgb(51, 51, 51); background: transparent;");
  // Both lines show only with something to say: a screen reader would stop at an empty one.
  m_serviceLine->hide();
  m_deviceHint->hide();

  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  connect(upload, &QPushButton::clicked, this, &CTavrelDlg::OpenUploadDialog);
  connect(download, &QPushButton::clicked, this, &CTavrelDlg::OpenDownloadDialog);
  connect(settings, &QPushButton::clicked, this, [this] {
    CDlgSettings dialog(this);
    RunModal(dialog);
  });
  connect(about, &QPushButton::clicked, this, [this] {
    CAboutDlg dialog(this);
    RunModal(dialog);
  });
  connect(sync, &QPushButton::clicked, this, &CTavrelDlg::OpenSyncWindow);

  EnsureDefaultSettings();
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), server = GetUploadServer()](auto stop) {
      const std::string text = FetchServiceInfo(server, std::move(stop));
      reports.Post([this, text] { OnServiceInfo(text); });
    });
  } catch (const std::system_error&) {
    // No thread, no service line; the window works without it.
  }

  connect(new MountTableWatcher(this), &MountTableWatcher::changed, this,
          &CTavrelDlg::LookForDevice);
  auto* compare = new QTimer(this);
  compare->setInterval(kRootsCompareMs);
  connect(compare, &QTimer::timeout, this, [this] {
    if (++m_comparesSinceLook >= kComparesPerLook || ListDeviceRoots() != m_lookedAtRoots) {
      LookForDevice();
    }
  });
  compare->start();
  LookForDevice();
}

void CTavrelDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* exit = findChild<QWidget*>("1045")) exit->setFocus();
}

bool CTavrelDlg::HandleSystemCommand(unsigned id) {
  if ((id & 0xFFF0) != kAboutCommand) return false;
  CAboutDlg dialog(this);
  RunModal(dialog);
  return true;
}

void CTavrelDlg::OnServiceInfo(const std::string& text) {
  m_strServiceInfo = text;
  const QString trimmed = QString::fromStdString(TrimWhiteSpace(m_strServiceInfo));
  m_serviceLine->setText(trimmed.isEmpty() ? QString() : tr("客服电话：%1").arg(trimmed));
  m_serviceLine->setHidden(trimmed.isEmpty());
  emit serviceInfoShown();
}

void CTavrelDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Where a Linux desktop offers no window-menu entries of our own, the About item lives here.
  QMenu menu(this);
  QAction* about = menu.addAction(tr("关于 Tavrel(&A)..."));
  if (menu.exec(event->globalPos()) == about) HandleSystemCommand(kAboutCommand);
}

void CTavrelDlg::OpenUploadDialog() {
  CDlgUpload dialog(this);
  RunModal(dialog);
}

void CTavrelDlg::OpenDownloadDialog() {
  CDlgDownload dialog(this);
  RunModal(dialog);
}

void CTavrelDlg::OpenSyncWindow() {
  CSyncWindow window(this);
  RunModal(window);
}

void CTavrelDlg::RunModal(QDialog& dialog) {
  // The dialog may change the device (upload, download) or the settings that find it: the hint
  // would be stale, so it goes until the dialog closes.
  ++m_dialogsOpen;
  ++m_hintReading;
  m_deviceHint->clear();
  m_deviceHint->setToolTip({});
  m_deviceHint->hide();
  dialog.exec();
  --m_dialogsOpen;
  LookForDevice();
}

void CTavrelDlg::LookForDevice() {
  if (m_dialogsOpen > 0) return;
  if (m_looking) {
    m_lookAgain = true;
    return;
  }
  m_comparesSinceLook = 0;
  m_lookedAtRoots = ListDeviceRoots();
  // The settings are read here, the device only on the job.
  std::vector<DeviceLayout> candidates;
  for (const std::string& root : m_lookedAtRoots) candidates.push_back(MakeDeviceLayout(root));
  const unsigned reading = ++m_hintReading;
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), reading, candidates = std::move(candidates),
                  probe = GetDezDbPath(), today = GetTodayText()](std::stop_token) {
      std::vector<HintedDevice> devices;
      for (const DeviceLayout& device : candidates) {
        if (!HoldsDeviceFile(device.deviceRoot, probe)) continue;
        devices.push_back({device.deviceRoot, DeviceLabel(device.deviceRoot),
                           SummarizeDevice(device, today)});
      }
      reports.Post([this, reading, devices = std::move(devices)] {
        ShowDeviceHint(reading, devices);
      });
    });
    m_looking = true;
  } catch (const std::system_error&) {
    // No thread now: the next look tries again.
  }
}

void CTavrelDlg::ShowDeviceHint(unsigned reading, const std::vector<HintedDevice>& devices) {
  m_looking = false;
  if (reading == m_hintReading && m_dialogsOpen == 0) {
    const DeviceHint hint =
        MakeDeviceHint(devices, m_deviceHint->fontMetrics(), m_deviceHint->contentsRect().width());
    m_deviceHint->setText(hint.text);
    m_deviceHint->setToolTip(hint.toolTip);
    m_deviceHint->setHidden(hint.text.isEmpty());
    emit deviceHintShown();
  }
  if (m_lookAgain) {
    m_lookAgain = false;
    LookForDevice();
  }
}

}  // namespace tavrel::gui
