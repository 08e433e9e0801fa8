#include "service/xml_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace tavrel {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string DeclaredEncoding(std::string_view document) {
  if (document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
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

bool IsBuiltInXmlEncoding(std::string_view encoding) {
  const std::string name = Lower(encoding);
  return name.empty() || name == "utf-8" || name == "utf8" || name == "utf-16" ||
         name == "iso-8859-1" || name == "us-ascii";
}

bool ConvertToUtf8(std::string_view text, const std::string& encoding, std::string* utf8) {
  for (char c : encoding) {
    // Names only: iconv also takes suffixes such as "//IGNORE" that change its rules.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    if (!plain) return false;
  }
  const iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());  // iconv's interface is not const-correct
  std::size_t inLeft = text.size();
  std::size_t written = 0;
  while (inLeft > 0) {
    char* o = out.data() + written;
    std::size_t outLeft = out.size() - written;
    const std::size_t rc = ::iconv(converter, &in, &inLeft, &o, &outLeft);
    written = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) return false;  // an invalid or cut-off sequence
    out.resize(out.size() * 2);
  }
  out.resize(written);
  *utf8 = std::move(out);
  return true;
}

}  // namespace tavrel
