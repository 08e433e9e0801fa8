// Writing the request envelope and reading the response envelope of one operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_description.h"

namespace tavrel {

// A text value as the envelope carries it: 7-bit ASCII, "&", "<", ">" as entities, every
// other character outside U+0020–U+007E as "&#xXXXX;" (six hex digits above U+FFFF).
// Invalid UTF-8 becomes one U+FFFD per bad sequence, and so does each character XML cannot
// carry (controls other than tab, line feed and CR; U+FFFE, U+FFFF).
std::string EscapeSoapText(std::string_view utf8);

// One character as the envelope carries it, written at `out` (room for 10 bytes); answers
// the number of bytes written.
std::size_t AppendSoapCharacter(char32_t c, char* out);

// The envelope up to the operation element's start tag, and from its end tag on.
std::string SoapRequestPrefix(const ServiceOperation& operation);
std::string SoapRequestSuffix(const ServiceOperation& operation);

// The request envelope of `operation` with one value per parameter (nullopt: xsi:nil).
std::string BuildSoapRequest(const ServiceOperation& operation,
                             const std::vector<std::optional<std::string>>& values);

// Accepts a response body: a SOAP 1.1 Envelope whose Body's first element holds at most one
// element named `resultElement` and nothing else. `result` receives its text, or nullopt for a
// nil or missing result. False when the body is not accepted.
bool ParseSoapResponse(std::string_view body, const std::string& resultElement,
                       std::optional<std::string>* result);

// The text of a SOAP fault's faultstring (at most 200 characters), for failure reasons; "" when
// `body` holds none.
std::string ReadSoapFaultString(std::string_view body);

}  // namespace tavrel
