/*
 * Runs single web service calls, each on a local client that gets its endpoint and stop token
 * before the call and is gone afterwards. The service line comes back as bare text, an upload as
 * text plus a status.
 */
#include "service/service_calls.h"

#include "service/web_service_client.h"

namespace tavrel {

using ZELK_PDA_DEZ_WebService::CZELK_PDA_DEZ_WebService;

std::string ServiceEndpoint(const std::string& server) {
  return "http://" + server + kServicePath;
}

std::string FetchServiceInfo(const std::string& server, std::stop_token stop) {
  CZELK_PDA_DEZ_WebService client;
  client.SetEndpoint(ServiceEndpoint(server));
  client.SetStopToken(std::move(stop));
  CZELK_PDA_DEZ_WebService::Text result;
  if (!client.getServiceInfo(&result)) return {};
  return result.value_or("");
}

UploadCallOutcome PostUploadEnvelope(const ServiceOperation& operation, const std::string& server,
                                     std::string_view envelope, std::stop_token stop,
                                     StreamConnector* connector) {
  CZELK_PDA_DEZ_WebService client;
  client.SetStopToken(std::move(stop));
  client.UseConnector(connector);
  if (!client.SetEndpoint(ServiceEndpoint(server))) {
    return {kCallFailedResult, Status(StatusCode::kNoServerAddress).WithHost(server)};
  }
  CZELK_PDA_DEZ_WebService::Text result;
  if (!client.CallWithEnvelope(operation, envelope, &result)) {
    return {kCallFailedResult, client.FailureStatus()};
  }
  // An empty status marks a completed call, not an accepted record: a nil result gives "", which
  // differs from kAcceptedResult.
  return {result.value_or(""), {}};
}

}  // namespace tavrel
