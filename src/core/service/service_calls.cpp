#include "service/service_calls.h"

#include "service/web_service_client.h"

namespace tavrel {

using ZELK_PDA_DEZ_WebService::CZELK_PDA_DEZ_WebService;

std::string ServiceEndpoint(const std::string& server) {
  return "http://" + server + kServicePath;
}

std::string FetchServiceInfo(const std::string& server) {
  CZELK_PDA_DEZ_WebService client;
  client.SetEndpoint(ServiceEndpoint(server));
  CZELK_PDA_DEZ_WebService::Text result;
  if (!client.getServiceInfo(&result)) return {};
  return result.value_or("");
}

std::string CallUploadOperation(const ServiceOperation& operation, const std::string& server,
                                const std::string& companyId, const std::string& deviceId,
                                const std::string& json) {
  CZELK_PDA_DEZ_WebService client;
  client.SetEndpoint(ServiceEndpoint(server));
  CZELK_PDA_DEZ_WebService::Text result;
  if (!client.Call(operation, {companyId, deviceId, json}, &result)) return "-9";
  return result.value_or("");
}

}  // namespace tavrel
