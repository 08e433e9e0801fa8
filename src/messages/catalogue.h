// The texts of messages in the user's language: the Chinese source texts as the code writes
// them, or their English translations from the program's Qt translation file, which the
// desktop program loads through Qt and the command line has built in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "language.h"

namespace tavrel {

class Catalogue {
 public:
  // Chinese: every text as written.
  Catalogue() = default;
  // The finished translations of a Qt translation source (.ts) text; none when it is not one.
  static Catalogue FromTs(std::string_view tsText);
  // The catalogue of `language` that the program has built in.
  static const Catalogue& Of(Language language);

  // `source` of `context` in this catalogue's language: its translation, or itself.
  std::string Text(std::string_view context, std::string_view source) const;
  std::size_t size() const { return m_translations.size(); }

 private:
  std::unordered_map<std::string, std::string> m_translations;  // context '\0' source → text
};

// `text` with %1 … %9 replaced by `args` in one pass, as Qt's QString::arg would: a value that
// itself holds "%2" stays as it is; a placeholder without a value stays too.
std::string Fill(std::string_view text, const std::vector<std::string>& args);

}  // namespace tavrel
