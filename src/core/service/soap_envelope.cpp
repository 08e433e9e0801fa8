#include "service/soap_envelope.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "service/xml_encoding.h"
#include "util/text.h"

namespace tavrel {

std::string EscapeSoapText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Plain printable ASCII goes out in runs.
    const std::size_t run = i;
    while (i < utf8.size()) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x20 || c > 0x7E || c == '&' || c == '<' || c == '>') break;
      ++i;
    }
    out.append(utf8.data() + run, i - run);
    if (i == utf8.size()) break;
    char reference[16];
    const std::size_t n = AppendSoapCharacter(DecodeNextUtf8(utf8, &i), reference);
    out.append(reference, n);
  }
  return out;
}

std::size_t AppendSoapCharacter(char32_t c, char* out) {
  switch (c) {
    case '&': std::memcpy(out, "&amp;", 5); return 5;
    case '<': std::memcpy(out, "&lt;", 4); return 4;
    case '>': std::memcpy(out, "&gt;", 4); return 4;
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) {
    *out = static_cast<char>(c);
    return 1;
  }
  // XML 1.0 cannot carry these even as references: one of them would make the service refuse
  // the whole request, so it goes as U+FFFD, like an invalid sequence.
  if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int digits = c > 0xFFFF ? 6 : 4;
  char* o = out;
  *o++ = '&';
  *o++ = '#';
  *o++ = 'x';
  for (int d = digits - 1; d >= 0; --d) *o++ = kHex[(c >> (4 * d)) & 0xF];
  *o++ = ';';
  return static_cast<std::size_t>(o - out);
}

std::string SoapRequestPrefix(const ServiceOperation& operation) {
  std::string xml;
  xml += "<soap:Envelope xmlns:soap=\"";
  xml += kSoapEnvelopeNamespace;
  xml += "\" xmlns:xsi=\"";
  xml += kSchemaInstanceNamespace;
  xml += "\" xmlns:xsd=\"";
  xml += kSchemaNamespace;
  xml += "\" xmlns:soapenc=\"";
  xml += kSoapEncodingNamespace;
  xml += "\"><soap:Body><" + operation.name + " xmlns=\"" + kServiceNamespace + "\">";
  return xml;
}

std::string SoapRequestSuffix(const ServiceOperation& operation) {
  return "</" + operation.name + "></soap:Body></soap:Envelope>";
}

std::string BuildSoapRequest(const ServiceOperation& operation,
                             const std::vector<std::optional<std::string>>& values) {
  std::string xml = SoapRequestPrefix(operation);
  for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
    const std::string& child = operation.parameters[i];
    const std::optional<std::string>& value = i < values.size() ? values[i] : std::nullopt;
    if (!value) {
      xml += "<" + child + " xsi:nil=\"1\"/>";
      continue;
    }
    xml += "<" + child + ">";
    xml += EscapeSoapText(*value);
    xml += "</" + child + ">";
  }
  return xml + SoapRequestSuffix(operation);
}

namespace {

constexpr char kSeparator = '\x01';

using XmlParser = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// A namespace-aware parser for `*body`. A declared encoding is looked up by iconv, which knows
// the aliases the parser does not ("utf8", "latin1"): `*body` then points at the text in UTF-8,
// kept in `*utf8`, and the parser reads UTF-8 whatever the declaration says. Null when iconv
// does not know the encoding, the bytes are invalid in it, or the body is too long to parse.
XmlParser CreateParser(std::string_view* body, std::string* utf8) {
  XmlParser none(nullptr, XML_ParserFree);
  const std::string encoding = DeclaredEncoding(*body);
  if (!encoding.empty()) {
    if (!ConvertToUtf8(*body, encoding, utf8)) return none;
    *body = *utf8;
  }
  if (body->size() > static_cast<std::size_t>(INT32_MAX)) return none;
  return XmlParser(XML_ParserCreateNS(encoding.empty() ? nullptr : "UTF-8", kSeparator),
                   XML_ParserFree);
}

struct ResponseReader {
  std::string resultElement;
  int depth = 0;
  int skipUntilDepth = 0;  // inside a subtree being skipped (soap:Header) while > 0
  bool sawBody = false;
  bool sawResponse = false;
  bool sawResult = false;
  bool inResult = false;
  bool resultNil = false;
  bool rejected = false;
  std::string text;

  static std::pair<std::string, std::string> Split(const XML_Char* name) {
    std::string full(name);
    const std::size_t sep = full.find(kSeparator);
    if (sep == std::string::npos) return {"", full};
    return {full.substr(0, sep), full.substr(sep + 1)};
  }

  void Start(const XML_Char* name, const XML_Char** attributes) {
    ++depth;
    if (rejected || (skipUntilDepth && depth > skipUntilDepth)) return;
    const auto [ns, local] = Split(name);
    switch (depth) {
      case 1:
        rejected = !(ns == kSoapEnvelopeNamespace && local == "Envelope");
        break;
      case 2:
        if (ns == kSoapEnvelopeNamespace && local == "Header") {
          skipUntilDepth = depth;
        } else if (ns == kSoapEnvelopeNamespace && local == "Body" && !sawBody) {
          sawBody = true;
        } else {
          rejected = true;
        }
        break;
      case 3:
        // The first element in Body is the response element, whatever its name; but a fault
        // is never an answer, whatever it holds, nor is a body that also holds one.
        if (ns == kSoapEnvelopeNamespace && local == "Fault") {
          rejected = true;
        } else if (sawResponse) {
          skipUntilDepth = depth;
        }
        sawResponse = true;
        break;
      case 4:
        if (local != resultElement || sawResult) {
          rejected = true;
          break;
        }
        sawResult = inResult = true;
        for (const XML_Char** a = attributes; *a; a += 2) {
          const auto [attrNs, attrLocal] = Split(a[0]);
          if (attrNs == kSchemaInstanceNamespace && attrLocal == "nil") {
            const std::string v = a[1];
            resultNil = (v == "true" || v == "1");
          }
        }
        break;
      default:
        rejected = true;  // the result holds text only
    }
  }

  void End() {
    if (skipUntilDepth && depth == skipUntilDepth) skipUntilDepth = 0;
    if (depth == 4) inResult = false;
    --depth;
  }

  void Text(const XML_Char* s, int len) {
    if (inResult && depth == 4 && !skipUntilDepth) text.append(s, static_cast<std::size_t>(len));
  }
};

}  // namespace

bool ParseSoapResponse(std::string_view body, const std::string& resultElement,
                       std::optional<std::string>* result) {
  std::string utf8;
  const XmlParser parser = CreateParser(&body, &utf8);
  if (!parser) return false;
  ResponseReader reader;
  reader.resultElement = resultElement;
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        static_cast<ResponseReader*>(data)->Start(name, attributes);
      },
      [](void* data, const XML_Char*) { static_cast<ResponseReader*>(data)->End(); });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int len) {
    static_cast<ResponseReader*>(data)->Text(s, len);
  });
  // An entity the parser cannot expand (declared outside the document) would drop text from
  // the result silently: such an answer is not read.
  XML_SetSkippedEntityHandler(parser.get(), [](void* data, const XML_Char*, int) {
    static_cast<ResponseReader*>(data)->rejected = true;
  });
  if (XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    return false;
  }
  if (reader.rejected || !reader.sawBody || !reader.sawResponse) return false;
  if (reader.sawResult && !reader.resultNil) {
    *result = std::move(reader.text);
  } else {
    result->reset();
  }
  return true;
}

std::string ReadSoapFaultString(std::string_view body) {
  struct FaultReader {
    int inFaultString = 0;
    bool done = false;
    std::string text;
  } reader;
  std::string utf8;
  const XmlParser parser = CreateParser(&body, &utf8);
  if (!parser) return {};
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char**) {
        auto* r = static_cast<FaultReader*>(data);
        std::string_view n(name);
        n = n.substr(n.rfind(kSeparator) == std::string_view::npos ? 0 : n.rfind(kSeparator) + 1);
        if (r->inFaultString || (!r->done && n == "faultstring")) ++r->inFaultString;
      },
      [](void* data, const XML_Char*) {
        auto* r = static_cast<FaultReader*>(data);
        if (r->inFaultString && --r->inFaultString == 0) r->done = true;
      });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int len) {
    auto* r = static_cast<FaultReader*>(data);
    if (r->inFaultString && r->text.size() < 4096) r->text.append(s, static_cast<std::size_t>(len));
  });
  XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), XML_TRUE);
  return CutToChars(TrimWhiteSpace(reader.text), 200);
}

}  // namespace tavrel
