#include "settings_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/settings.h"
#include "dialog_units.h"
#include "message_box.h"
#include "util/text.h"

namespace tavrel::gui {

namespace {

constexpr DialogFont kFont = DialogFont::kShellDlg8pt;

QLabel* AddStatic(QWidget* parent, const QString& text, QRect rect) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(rect.adjusted(0, -2, 0, 2));
  return label;
}

// A value of the settings file as its field shows it. One copied from an older PC may be in the
// handheld's code page rather than UTF-8.
QString ShownValue(const std::string& bytes) {
  std::string text;
  if (IsValidUtf8(bytes) || !ConvertToUtf8(bytes, "GB18030", &text)) {
    return QString::fromStdString(bytes);
  }
  return QString::fromStdString(text);
}

QLineEdit* AddEdit(QWidget* parent, int id, QRect rect, const std::string& value) {
  auto* edit = new QLineEdit(ShownValue(value), parent);
  edit->setObjectName(QString::number(id));
  edit->setGeometry(rect);
  return edit;
}

}  // namespace

CDlgSettings::CDlgSettings(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Orlisk-系统设置"));
  setFont(TemplateFont(kFont));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(DluSize(kFont, 173, 130));

  (new QGroupBox(tr("上传服务器设置"), this))->setGeometry(DluRect(kFont, 3, 3, 166, 47));
  QLabel* uploadIpLabel = AddStatic(this, tr("IP地址："), DluRect(kFont, 10, 17, 32, 8));
  QLabel* uploadPortLabel = AddStatic(this, tr("端口号："), DluRect(kFont, 10, 35, 33, 8));
  m_uploadIp = AddEdit(this, 1015, DluRect(kFont, 43, 15, 121, 14), GetUploadIp());
  m_uploadPort = AddEdit(this, 1016, DluRect(kFont, 43, 32, 121, 14), GetUploadPort());
  (new QGroupBox(tr("下载服务器设置"), this))->setGeometry(DluRect(kFont, 3, 60, 166, 47));
  QLabel* downloadIpLabel = AddStatic(this, tr("IP地址："), DluRect(kFont, 10, 74, 32, 8));
  QLabel* downloadPortLabel = AddStatic(this, tr("端口号："), DluRect(kFont, 10, 92, 33, 8));
  m_downloadIp = AddEdit(this, 1017, DluRect(kFont, 43, 71, 121, 14), GetDownloadIp());
  m_downloadPort = AddEdit(this, 1018, DluRect(kFont, 43, 89, 121, 14), GetDownloadPort());
  // The frames are not the fields' parents, so a screen reader never says their titles: each
  // field's own name says its server too.
  const struct {
    QLabel* label;
    QLineEdit* edit;
    QString name;
  } fields[] = {{uploadIpLabel, m_uploadIp, tr("上传服务器IP地址")},
                {uploadPortLabel, m_uploadPort, tr("上传服务器端口号")},
                {downloadIpLabel, m_downloadIp, tr("下载服务器IP地址")},
                {downloadPortLabel, m_downloadPort, tr("下载服务器端口号")}};
  for (const auto& field : fields) {
    field.label->setBuddy(field.edit);
    field.edit->setAccessibleName(field.name);
  }
  const QLineEdit* edits[] = {m_uploadIp, m_uploadPort, m_downloadIp, m_downloadPort};
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    m_shown[i] = TrimWhiteSpace(edits[i]->text().toStdString());
  }

  auto* apply = new QPushButton(tr("应用(&A)"), this);
  apply->setObjectName("1020");
  apply->setGeometry(DluRect(kFont, 63, 111, 50, 16));
  auto* cancel = new QPushButton(tr("取消(&C)"), this);
  cancel->setObjectName("1019");
  cancel->setGeometry(DluRect(kFont, 119, 111, 50, 16));
  // No button is the default: Enter in a field ends the dialog without writing.
  apply->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(apply, &QPushButton::clicked, this, &CDlgSettings::OnApply);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(m_uploadIp, m_uploadPort);
  setTabOrder(m_uploadPort, m_downloadIp);
  setTabOrder(m_downloadIp, m_downloadPort);
  setTabOrder(m_downloadPort, apply);
  setTabOrder(apply, cancel);
  m_uploadIp->setFocus();
}

void CDlgSettings::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter presses the button that has the focus; from a field it ends without writing.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDlgSettings::OnApply() {
  const struct {
    QLineEdit* edit;
    const char* missing;
  } fields[] = {
      {m_uploadIp, QT_TRANSLATE_NOOP("tavrel::gui::CDlgSettings", "请输入上传服务器IP地址")},
      {m_uploadPort, QT_TRANSLATE_NOOP("tavrel::gui::CDlgSettings", "请输入上传服务器端口号")},
      {m_downloadIp, QT_TRANSLATE_NOOP("tavrel::gui::CDlgSettings", "请输入下载服务器IP地址")},
      {m_downloadPort, QT_TRANSLATE_NOOP("tavrel::gui::CDlgSettings", "请输入下载服务器端口号")}};
  std::string values[4];
  for (int i = 0; i < 4; ++i) {
    values[i] = TrimWhiteSpace(fields[i].edit->text().toStdString());
    if (values[i].empty()) {
      ShowMessageBox(this, tr(fields[i].missing), tr("提示"));
      return;
    }
  }
  // All four are written even when one fails. A field the user left as it was shown is not
  // written: the file may have changed since (another window, an edit by hand), and writing
  // the stale value back would undo that; nor would its text give back bytes that were not
  // UTF-8.
  bool (*const setters[4])(const std::string&) = {SetUploadIp, SetUploadPort, SetDownloadIp,
                                                  SetDownloadPort};
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    if (values[i] != m_shown[i]) ok = setters[i](values[i]) && ok;
  }
  if (ok) {
    accept();
  } else {
    ShowMessageBox(this, tr("设置失败，请重新设置"), tr("提示"));
  }
}

}  // namespace tavrel::gui
