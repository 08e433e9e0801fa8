/*
 * Wraps a catalogue's lookup in a function that refers to it without copying.
 */
#include "translate.h"

namespace tavrel {

Translate TranslateWith(const Catalogue& catalogue) {
  return [&catalogue](const char* context, const char* source) {
    return catalogue.Text(context, source);
  };
}

}  // namespace tavrel
