#include "main_window.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <system_error>

#include "about_dialog.h"
#include "artwork.h"
#include "config/settings.h"
#include "download_dialog.h"
#include "message_box.h"
#include "service/service_calls.h"
#include "settings_dialog.h"
#include "upload_dialog.h"
#include "util/text.h"

namespace tavrel::gui {

namespace {

constexpr DialogFont kFont = DialogFont::kSong9pt;
constexpr unsigned kAboutCommand = 16;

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
  setTabOrder(exit, upload);
  setTabOrder(upload, download);
  setTabOrder(download, settings);
  setTabOrder(settings, about);

  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  connect(upload, &QPushButton::clicked, this, &CTavrelDlg::OpenUploadDialog);
  connect(download, &QPushButton::clicked, this, &CTavrelDlg::OpenDownloadDialog);
  connect(settings, &QPushButton::clicked, this, [this] { CDlgSettings(this).exec(); });
  connect(about, &QPushButton::clicked, this, [this] { CAboutDlg(this).exec(); });

  EnsureDefaultSettings();
  try {
    m_jobs.Start([this, reports = m_jobs.reports(), server = GetUploadServer()](auto stop) {
      const std::string text = FetchServiceInfo(server, std::move(stop));
      reports.Post([this, text] { OnServiceInfo(text); });
    });
  } catch (const std::system_error&) {
    // No thread, no service line; the window works without it.
  }
}

void CTavrelDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* exit = findChild<QWidget*>("1045")) exit->setFocus();
}

bool CTavrelDlg::HandleSystemCommand(unsigned id) {
  if ((id & 0xFFF0) != kAboutCommand) return false;
  CAboutDlg(this).exec();
  return true;
}

void CTavrelDlg::OnServiceInfo(const std::string& text) {
  m_strServiceInfo = text;
  const QString trimmed = QString::fromStdString(TrimWhiteSpace(m_strServiceInfo));
  m_serviceLine->setText(trimmed.isEmpty() ? QString() : tr("客服电话：%1").arg(trimmed));
  emit serviceInfoShown();
}

void CTavrelDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Where a Linux desktop offers no window-menu entries of our own, the About item lives here.
  QMenu menu(this);
  QAction* about = menu.addAction(tr("关于 Tavrel(&A)..."));
  if (menu.exec(event->globalPos()) == about) HandleSystemCommand(kAboutCommand);
}

void CTavrelDlg::OpenUploadDialog() { CDlgUpload(this).exec(); }

void CTavrelDlg::OpenDownloadDialog() { CDlgDownload(this).exec(); }

}  // namespace tavrel::gui
