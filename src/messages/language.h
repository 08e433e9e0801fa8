// Which language the programs speak: Chinese, the handheld's and the checkpoint's, unless the
// user's locale asks for English.
#pragma once

namespace tavrel {

enum class Language { kChinese, kEnglish };

// From the locale variables in the order gettext reads them: the first entry of LANGUAGE, then
// LC_ALL, LC_MESSAGES, LANG; English when the first one set starts with "en".
Language LanguageOf(const char* language, const char* lcAll, const char* lcMessages,
                    const char* lang);
// The same, from this process's environment.
Language LanguageFromEnvironment();

}  // namespace tavrel
