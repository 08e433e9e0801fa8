#include "qt_translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

// Where an installed program finds its translations, from the folder of its executable.
#ifndef TAVREL_TRANSLATIONS_FROM_BINDIR
#define TAVREL_TRANSLATIONS_FROM_BINDIR "../share/tavrel/translations"
#endif

namespace tavrel::gui {

namespace {

bool LoadEnglish(QTranslator* translator) {
  // A run from the build folder has no installed file beside it and takes the built-in copy.
  return translator->load("tavrel_en", QCoreApplication::applicationDirPath() +
                                           "/" TAVREL_TRANSLATIONS_FROM_BINDIR) ||
         translator->load("tavrel_en", ":/translations");
}

}  // namespace

const Translate& QtTranslate() {
  static const Translate translate = [](const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
  };
  return translate;
}

void UseLanguage(Language language) {
  static QPointer<QTranslator> installed;
  delete installed;  // a translator leaves the application as it goes
  auto* translator = new QTranslator(QCoreApplication::instance());
  const bool loaded =
      language == Language::kEnglish
          ? LoadEnglish(translator)
          : translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (!loaded) {
    // The texts stay as written: Chinese, Qt's own in English.
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
}

}  // namespace tavrel::gui
