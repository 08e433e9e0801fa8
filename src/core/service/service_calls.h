// The call pattern every caller of the web service shares: a fresh client pointed at
// "http://<server>/DEZServiceEx.asmx", one call, the outcome as text. No retry, no message.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "service/byte_stream.h"
#include "service/service_description.h"
#include "util/status.h"

namespace tavrel {

// The endpoint URL for an "address:port" server text.
std::string ServiceEndpoint(const std::string& server);

// The service line, or "" when the call failed or was stopped.
std::string FetchServiceInfo(const std::string& server, std::stop_token stop = {});

// The result text of an upload call that did not complete.
inline constexpr const char* kCallFailedResult = "-9";
// The result text of an accepted record.
inline constexpr const char* kAcceptedResult = "0";

struct UploadCallOutcome {
  std::string result;   // the server's text ("" for a nil or missing result), or "-9"
  Status failure;       // why the call did not complete; success when it did
};

// One upload operation with its envelope already written (see UploadRequestWriter).
// A stop request ends the call at once (the record then counts as not accepted). The connection
// comes from `connector` when given (a run's, which keeps the server's address from call to
// call), else from a connector of the call's own.
UploadCallOutcome PostUploadEnvelope(const ServiceOperation& operation, const std::string& server,
                                     std::string_view envelope, std::stop_token stop = {},
                                     StreamConnector* connector = nullptr);

}  // namespace tavrel
