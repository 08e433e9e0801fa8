#include "service/soap_envelope.h"

#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "util/text.h"

namespace tavrel {

std::string EscapeSoapText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  char reference[16];
  auto appendReference = [&](char32_t c) {
    std::snprintf(reference, sizeof reference, c > 0xFFFF ? "&#x%06X;" : "&#x%04X;",
                  static_cast<unsigned>(c));
    out += reference;
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Plain printable ASCII goes out in runs: documents are mostly Base64 photo text.
    const std::size_t run = i;
    while (i < utf8.size()) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x20 || c > 0x7E || c == '&' || c == '<' || c == '>') break;
      ++i;
    }
    out.append(utf8.data() + run, i - run);
    if (i == utf8.size()) break;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '&') {
      out += "&amp;";
      ++i;
    } else if (c == '<') {
      out += "&lt;";
      ++i;
    } else if (c == '>') {
      out += "&gt;";
      ++i;
    } else if (c < 0x80) {
      appendReference(c);
      ++i;
    } else {
      // One character: a whole UTF-8 sequence, or a single invalid byte.
      std::size_t end = i + 1;
      while (end < utf8.size() && end < i + 4 &&
             (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        ++end;
      }
      const std::u32string decoded = DecodeUtf8(utf8.substr(i, end - i));
      appendReference(decoded.front());
      i += decoded.size() == 1 ? end - i : 1;
    }
  }
  return out;
}

std::string BuildSoapRequest(const ServiceOperation& operation,
                             const std::vector<std::optional<std::string>>& values) {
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
  xml += "</" + operation.name + "></soap:Body></soap:Envelope>";
  return xml;
}

namespace {

constexpr char kSeparator = '\x01';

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
        // The first element in Body is the response element, whatever its name.
        if (sawResponse) skipUntilDepth = depth;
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
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
      XML_ParserCreateNS(nullptr, kSeparator), XML_ParserFree);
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
  if (body.size() > static_cast<std::size_t>(INT32_MAX)) return false;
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

}  // namespace tavrel
