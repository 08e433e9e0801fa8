/*
 * Reads the encoding name out of an XML declaration by plain text search, without an XML parser,
 * and gives an empty string as soon as an expected part is missing.
 */
#include "service/xml_encoding.h"

namespace tavrel {

namespace {

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string DeclaredEncoding(std::string_view document) {
  if (document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
  // The blank after the first five characters is required, so that an instruction such as
  // xml-stylesheet is not taken for the declaration.
  if (document.substr(0, 5) != "<?xml" || document.size() < 6 || !IsXmlBlank(document[5])) {
    return {};
  }
  const std::string_view declaration = document.substr(0, document.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < declaration.size() && IsXmlBlank(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  while (at < declaration.size() && IsXmlBlank(declaration[at])) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  const char quote = declaration[at++];
  const std::size_t end = declaration.find(quote, at);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at, end - at));
}

}  // namespace tavrel
