/*
 * Runs a modal box, or hands the owner, text and caption to a hook when one is set, and then
 * builds no box. The overload with details falls back on the plain one if there is a hook or
 * nothing to detail, so the hook is called in one place.
 */
#include "message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tavrel::gui {

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption) {
  if (Hook()) {
    Hook()(owner, text, caption);
    return;
  }
  BuildMessageBox(owner, text, caption)->exec();
}

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    const QString& details) {
  if (Hook() || details.isEmpty()) {
    ShowMessageBox(owner, text, caption);
    return;
  }
  const std::unique_ptr<QMessageBox> box = BuildMessageBox(owner, text, caption);
  box->setDetailedText(details);
  // Qt adds the details button itself once the box has detailed text, so the search must follow
  // that call. Its role, ActionRole, tells it from OK.
  for (QAbstractButton* button : box->buttons()) {
    if (box->buttonRole(button) == QMessageBox::ActionRole) {
      button->setText(QCoreApplication::translate("MessageBox", "显示详细信息"));
    }
  }
  box->exec();
}

std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const QString& text,
                                             const QString& caption) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok,
                                           owner);
  // The default format guesses, and would render text that looks like HTML as markup.
  box->setTextFormat(Qt::PlainText);
  box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("MessageBox", "确定"));
  return box;
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace tavrel::gui
