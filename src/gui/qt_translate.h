// The desktop program speaks through Qt's translation system: its own texts and the shared
// messages (src/messages) are looked up in the translators installed in the application, which
// UseLanguage chooses once at start.
#pragma once

#include "language.h"
#include "translate.h"

namespace tavrel::gui {

// Texts in the language of the installed translators. Any thread.
const Translate& QtTranslate();

// Installs the translators of `language`, replacing those an earlier call installed. English:
// the program's English texts, from the installed translation file or else the copy built into
// the program. Chinese, the language the texts are written in: Qt's own texts (its standard
// buttons, the edit fields' menus) in Chinese where that translation is installed. UI thread,
// after the application object is made and before any window.
void UseLanguage(Language language);

}  // namespace tavrel::gui
