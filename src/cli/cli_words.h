// The words tavrel-cli says to people, in the language of its user's locale: Chinese unless
// the locale asks for English. Values (paths, ids, code names, the server's answer) are put
// into them as they are.
#pragma once

#include <string>
#include <vector>

#include "translate.h"

namespace tavrel::cli {

// The language of this process's locale, read once at the first call.
Language CliLanguage();

// `source`, a text of context "tavrel-cli" marked where it is written with
// QT_TRANSLATE_NOOP("tavrel-cli", …), in that language; %1 … %9 filled with `args`.
std::string Say(const char* source, const std::vector<std::string>& args = {});

// The same catalogue for the texts shared with the desktop program (StatusText, KindText, …).
const Translate& Words();

// Says the core's alerts on stderr, one line each: "caption: text", with the CLI's word for an
// error when the caption is empty. Install before any job runs.
void InstallAlertHook();

}  // namespace tavrel::cli
