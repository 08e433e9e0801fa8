// What the GUI tests need to look at the language a window speaks: the locale the program starts
// under, and the texts a person can read.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QByteArray>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTableView>
#include <QtGlobal>

#include "device_drive_combo.h"
#include "language.h"
#include "qt_translate.h"

namespace tavrel::test {

// The program's languages as main() chooses them: LANGUAGE set to `locale`, then the translators
// of the language it names. Back to Chinese, and LANGUAGE as it was, at the end of the scope.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* locale)
      : m_was(qgetenv("LANGUAGE")), m_wasSet(qEnvironmentVariableIsSet("LANGUAGE")) {
    qputenv("LANGUAGE", locale);
    gui::UseLanguage(LanguageFromEnvironment());
  }
  ~ScopedLocale() {
    if (m_wasSet) {
      qputenv("LANGUAGE", m_was);
    } else {
      qunsetenv("LANGUAGE");
    }
    gui::UseLanguage(Language::kChinese);
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  QByteArray m_was;
  bool m_wasSet;
};

// Han characters, CJK punctuation and full-width forms: what an English text never holds.
inline bool HasCjk(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

// Every text of `window` a person can read or hear, shown now or once its controls show: its
// title; the texts, titles, tooltips and screen-reader names of its controls; the list's column
// titles; its actions. A device selector's tooltip is a path, not a text, and is left out.
inline QStringList ShownTexts(QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!qobject_cast<gui::CDeviceDriveCombo*>(widget)) texts << widget->toolTip();
    texts << widget->accessibleName();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      texts << label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      texts << button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      texts << group->title();
    } else if (auto* table = qobject_cast<QTableView*>(widget)) {
      for (int c = 0; c < table->model()->columnCount(); ++c) {
        texts << table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      }
    }
  }
  for (QAction* action : window->findChildren<QAction*>()) texts << action->text();
  texts.removeAll(QString());
  return texts;
}

}  // namespace tavrel::test
