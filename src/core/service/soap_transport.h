// Carries one SOAP request over HTTP/1.1 on a fresh connection and classifies the answer.
// One object serves one call and is used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "service/byte_stream.h"
#include "service/http_endpoint.h"

namespace tavrel {

class CSoapSocketTransport {
 public:
  // Each connect and receive step waits at most `stepTimeout`; a send, until no byte of it has
  // reached the server for that long.
  explicit CSoapSocketTransport(
      std::chrono::milliseconds stepTimeout = std::chrono::milliseconds(10000));

  // Takes "http://host[:port]/path"; false (and no usable endpoint) for anything else.
  bool SetEndpoint(const std::string& url);

  // Connections come from `connector` instead of a TCP connector of the call's own (one a run
  // keeps, tests, fuzzing). It must outlive the call.
  void UseConnector(StreamConnector* connector) { m_connector = connector; }
  // A stop request ends any wait of the call at once; the call then fails.
  void SetStopToken(std::stop_token stop) { m_stop = std::move(stop); }

  // POSTs `request` with the SOAPAction `soapAction`. True with the body for status 200
  // (a non-empty body), true with an empty body for 202; false for every other outcome, with
  // LastFailure() saying why. Follows 301/302/303 on the same host (sending the body again),
  // each on a new connection. Answers beyond kMaxBodyBytes fail.
  bool PostSoapRequest(const std::string& soapAction, std::string_view request,
                       std::string* responseBody);

  // Why the last call failed: kConnectionRefused with the host, kHttpStatus with the status
  // and the fault's text, ...
  const Status& LastFailure() const { return m_failure; }

  static constexpr std::size_t kMaxHeadBytes = 1024 * 1024;
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

 private:
  bool Fail(Status why);

  std::chrono::milliseconds m_stepTimeout;
  HttpEndpoint m_endpoint;
  bool m_hasEndpoint = false;
  StreamConnector* m_connector = nullptr;
  std::stop_token m_stop;
  Status m_failure;
};

// The request head, in the order and wording the service expects.
std::string BuildSoapRequestHead(const HttpEndpoint& endpoint, const std::string& soapAction,
                                 std::size_t bodyBytes);

}  // namespace tavrel
