// The checkpoint web service as the client knows it: SOAP 1.1, document/literal, wrapped.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

inline constexpr const char* kServiceNamespace = "ZELK.PDA.DEZ.WebService";
inline constexpr const char* kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kSoapEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kServicePath = "/DEZServiceEx.asmx";

struct ServiceOperation {
  std::string name;                      // request element, e.g. "uploadCar"
  std::vector<std::string> parameters;   // request children, in order
  std::string SoapAction() const { return std::string(kServiceNamespace) + "/" + name; }
  std::string ResultElement() const { return name + "Result"; }
};

const ServiceOperation& GetServiceInfoOperation();

// Any of the six by its name (an upload's comes from its record kind); nullptr when `name` is
// not one of them.
const ServiceOperation* FindServiceOperation(const std::string& name);

}  // namespace tavrel
