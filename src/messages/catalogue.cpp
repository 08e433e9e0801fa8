/*
 * Reads Qt .ts XML into a hash map and answers lookups from it. FromTs runs expat over the text;
 * the TsReader callbacks track the open element by its path and store each finished message when
 * it closes. Of builds the catalogues once and hands out references to them, and Text falls back
 * to the source when the map has no entry. Fill works apart from the map: it puts values into a
 * text that has already been looked up.
 */
#include "catalogue.h"

#include <expat.h>

#include <memory>

namespace tavrel {

extern const std::string_view kEnglishTs[];
extern const std::size_t kEnglishTsCount;

namespace {

// The NUL keeps the two parts distinct: without it "ab" with "c" and "a" with "bc" would both give
// "abc". Storing and looking up must both build their keys here.
std::string Key(std::string_view context, std::string_view source) {
  std::string key(context);
  key.push_back('\0');
  return key.append(source);
}

// Collects <context><name/><message><source/><translation/></message></context>.
struct TsReader {
  std::unordered_map<std::string, std::string>* out = nullptr;
  std::string path;  // element names from the root, '/'-separated
  std::string text;  // character data of the innermost element
  std::string context;
  std::string source;
  std::string translation;
  bool finished = true;

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<TsReader*>(data);
    self->path.append("/").append(name);
    self->text.clear();
    if (self->path == "/TS/context/message") {
      // Clears what the message before left, so that one without a translation element cannot be
      // stored with its neighbour's translation.
      self->source.clear();
      self->translation.clear();
      self->finished = true;
    }
    if (self->path == "/TS/context/message/translation") {
      for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
        // Any type attribute counts, whatever its value; End then skips the message and Text
        // returns the source.
        if (std::string_view(a[0]) == "type") self->finished = false;  // unfinished, vanished, …
      }
    }
  }
  // The path still ends with the closing element here, so it is cut only after the comparisons.
  // The context stays set for all messages that follow its name.
  static void End(void* data, const XML_Char*) {
    auto* self = static_cast<TsReader*>(data);
    if (self->path == "/TS/context/name") self->context = self->text;
    else if (self->path == "/TS/context/message/source") self->source = self->text;
    else if (self->path == "/TS/context/message/translation") self->translation = self->text;
    else if (self->path == "/TS/context/message" && self->finished && !self->translation.empty()) {
      (*self->out)[Key(self->context, self->source)] = self->translation;
    }
    self->path.erase(self->path.rfind('/'));
    self->text.clear();
  }
  // Expat may deliver the text of one element in several calls, and `chars` has no terminating
  // NUL, hence the append with a length.
  static void Characters(void* data, const XML_Char* chars, int length) {
    static_cast<TsReader*>(data)->text.append(chars, static_cast<std::size_t>(length));
  }
};

}  // namespace

Catalogue Catalogue::FromTs(std::string_view tsText) {
  Catalogue catalogue;
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) return catalogue;
  TsReader reader;
  reader.out = &catalogue.m_translations;
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), &TsReader::Start, &TsReader::End);
  XML_SetCharacterDataHandler(parser.get(), &TsReader::Characters);
  if (XML_Parse(parser.get(), tsText.data(), static_cast<int>(tsText.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    // Messages that closed before the error are already in the map; dropping them makes the result
    // all or nothing.
    catalogue.m_translations.clear();
  }
  return catalogue;
}

const Catalogue& Catalogue::Of(Language language) {
  static const Catalogue chinese;
  static const Catalogue english = [] {
    Catalogue all;
    // merge keeps an entry that is already there, so the earlier part wins for a key found in two.
    // Within one part the last message wins, since End assigns.
    for (std::size_t i = 0; i < kEnglishTsCount; ++i) all.m_translations.merge(FromTs(kEnglishTs[i]).m_translations);
    return all;
  }();
  return language == Language::kEnglish ? english : chinese;
}

std::string Catalogue::Text(std::string_view context, std::string_view source) const {
  const auto found = m_translations.find(Key(context, source));
  return found == m_translations.end() ? std::string(source) : found->second;
}

std::string Fill(std::string_view text, const std::vector<std::string>& args) {
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // With one value, "%1" takes args[0], while "%2" fails the size check (1 < 1) and is copied as
    // it stands. Only one digit is read, so "%10" becomes the first value followed by "0".
    if (text[i] == '%' && next >= '1' && next <= '9' &&
        static_cast<std::size_t>(next - '1') < args.size()) {
      filled += args[static_cast<std::size_t>(next - '1')];
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace tavrel
