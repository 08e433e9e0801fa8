// The call pattern every caller of the web service shares: a fresh client pointed at
// "http://<server>/DEZServiceEx.asmx", one call, the outcome as text. No retry, no message.
#pragma once

#include <string>

#include "service/service_description.h"

namespace tavrel {

// The endpoint URL for an "address:port" server text.
std::string ServiceEndpoint(const std::string& server);

// The service line, or "" when the call failed.
std::string FetchServiceInfo(const std::string& server);

// One upload operation: the server's result text ("" for a nil or missing result), or "-9"
// when the call did not complete.
std::string CallUploadOperation(const ServiceOperation& operation, const std::string& server,
                                const std::string& companyId, const std::string& deviceId,
                                const std::string& json);

}  // namespace tavrel
