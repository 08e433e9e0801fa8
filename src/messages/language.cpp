/*
 * Picks the language from the first two letters of the first locale variable that holds a value.
 */
#include "language.h"

#include <cstdlib>
#include <string_view>

namespace tavrel {

Language LanguageOf(const char* language, const char* lcAll, const char* lcMessages,
                    const char* lang) {
  for (const char* value : {language, lcAll, lcMessages, lang}) {
    // An empty variable counts as unset: LANGUAGE="" with LC_ALL="en_US.UTF-8" gives English.
    if (value == nullptr || *value == '\0') continue;
    const std::string_view text(value);
    return text.substr(0, 2) == "en" ? Language::kEnglish : Language::kChinese;
  }
  return Language::kChinese;
}

Language LanguageFromEnvironment() {
  return LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                    std::getenv("LANG"));
}

}  // namespace tavrel
