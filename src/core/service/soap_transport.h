// Carries one SOAP request over HTTP/1.1 on a fresh TCP connection and classifies the answer.
// One object serves one call and is used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "service/http_endpoint.h"

namespace tavrel {

class CSoapSocketTransport {
 public:
  // Each connect, send and receive step waits at most `stepTimeout`.
  explicit CSoapSocketTransport(
      std::chrono::milliseconds stepTimeout = std::chrono::milliseconds(10000));

  // Takes "http://host[:port]/path"; false (and no usable endpoint) for anything else.
  bool SetEndpoint(const std::string& url);

  // POSTs `request` with the SOAPAction `soapAction`. True with the body for status 200
  // (a non-empty body), true with an empty body for 202; false for every other outcome.
  // Follows 301/302/303 (sending the body again). Answers beyond kMaxBodyBytes fail.
  bool PostSoapRequest(const std::string& soapAction, const std::string& request,
                       std::string* responseBody);

  static constexpr std::size_t kMaxHeadBytes = 1024 * 1024;
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

 private:
  std::chrono::milliseconds m_stepTimeout;
  HttpEndpoint m_endpoint;
  bool m_hasEndpoint = false;
};

// The request head, in the order and wording the service expects.
std::string BuildSoapRequestHead(const HttpEndpoint& endpoint, const std::string& soapAction,
                                 std::size_t bodyBytes);

}  // namespace tavrel
