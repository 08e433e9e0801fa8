// How a front end turns a source text into the user's language: the desktop program through
// Qt's translator, the command line through its built-in catalogue.
#pragma once

#include <functional>
#include <string>

#include "catalogue.h"

// Marks a source text for the translation tools where it is written; the text is looked up
// when it is shown. Qt's own definition is the same.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace tavrel {

// `source` of `context` in the user's language.
using Translate = std::function<std::string(const char* context, const char* source)>;

// Looks texts up in `catalogue`, which must outlive the function.
Translate TranslateWith(const Catalogue& catalogue);

}  // namespace tavrel
