/*
 * Looks up the CLI's texts in the catalogue of one language, which a static fixes at first use, so
 * that Say and Words agree for the whole process.
 */
#include "cli_words.h"

#include <iostream>

#include "util/alert.h"

namespace tavrel::cli {

Language CliLanguage() {
  static const Language language = LanguageFromEnvironment();
  return language;
}

std::string Say(const char* source, const std::vector<std::string>& args) {
  const std::string text = Catalogue::Of(CliLanguage()).Text("tavrel-cli", source);
  // Without arguments Fill is skipped and the text goes out exactly as the catalogue gives it.
  return args.empty() ? text : Fill(text, args);
}

const Translate& Words() {
  static const Translate words = TranslateWith(Catalogue::Of(CliLanguage()));
  return words;
}

void InstallAlertHook() {
  SetAlertHook([](const std::string& text, const std::string& caption) {
    const std::string title = caption.empty() ? Say(QT_TRANSLATE_NOOP("tavrel-cli", "错误")) : caption;
    std::cerr << title << ": " << text << std::endl;
  });
}

}  // namespace tavrel::cli
