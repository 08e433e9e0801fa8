// Every message box the dialogs show goes through here: the caption, the text, an OK button,
// no icon, the dialog as owner. Tests replace the box with a hook to read what was shown.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace tavrel::gui {

using MessageBoxHook = std::function<void(QWidget* owner, const QString& text,
                                          const QString& caption)>;

// Shows the box modally on the calling (UI) thread.
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption);
// The same with `details` behind a "显示详细信息" button; the hook sees the text alone.
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    const QString& details);

// The real box ShowMessageBox runs, not yet shown: its OK button reads "确定" (in English "OK"),
// whether or not Qt's own Chinese texts are installed.
std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const QString& text,
                                             const QString& caption);

// Replaces the real box; an empty hook restores it.
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace tavrel::gui
