// The client of the checkpoint web service, generic over its transport. One object serves one
// call: build it, set its endpoint, call one operation, let it go.
//
// Transport contract:
//   bool SetEndpoint(const std::string& url);
//   bool PostSoapRequest(const std::string& soapAction, std::string_view request,
//                        std::string* responseBody);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_description.h"
#include "service/soap_envelope.h"
#include "service/soap_transport.h"

namespace ZELK_PDA_DEZ_WebService {

template <class TClient = tavrel::CSoapSocketTransport>
class CZELK_PDA_DEZ_WebServiceT : public TClient {
 public:
  using Text = std::optional<std::string>;  // nullopt is a null value

  template <class... Args>
  explicit CZELK_PDA_DEZ_WebServiceT(Args&&... transportArgs)
      : TClient(std::forward<Args>(transportArgs)...) {
    // Always replaced by the caller before a call; never contacted.
    TClient::SetEndpoint("http://localhost:8002/DEZServiceEx.asmx");
  }

  // Each call answers true on success, with the result (or nullopt for a nil or missing result)
  // in `result`; false on any failure, leaving `result` untouched.
  bool getServiceInfo(Text* result) { return Call(tavrel::GetServiceInfoOperation(), {}, result); }

  // One operation with its parameter values, in the order the operation lists them.
  bool Call(const tavrel::ServiceOperation& operation, const std::vector<Text>& values,
            Text* result) {
    if (!result) return false;
    return CallWithEnvelope(operation, tavrel::BuildSoapRequest(operation, values), result);
  }

  // Sends a request envelope written elsewhere (an upload built straight into its buffer).
  bool CallWithEnvelope(const tavrel::ServiceOperation& operation, std::string_view envelope,
                        Text* result) {
    if (!result) return false;
    std::string response;
    if (!TClient::PostSoapRequest(operation.SoapAction(), envelope, &response)) return false;
    Text parsed;
    if (!tavrel::ParseSoapResponse(response, operation.ResultElement(), &parsed)) {
      m_parseFailed = true;
      return false;
    }
    *result = std::move(parsed);
    return true;
  }

  // Why the last call failed.
  tavrel::Status FailureStatus() const {
    return m_parseFailed ? tavrel::Status(tavrel::StatusCode::kNotSoapAnswer) : TClient::LastFailure();
  }

 private:
  bool m_parseFailed = false;
};

using CZELK_PDA_DEZ_WebService = CZELK_PDA_DEZ_WebServiceT<>;

}  // namespace ZELK_PDA_DEZ_WebService
