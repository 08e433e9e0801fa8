// TCP connections for the SOAP transport: every resolved address tried in turn, each connect,
// send and receive wait bounded by the step time-out, and a stop request ending any wait at once.
#pragma once

#include <chrono>
#include <stop_token>

#include "service/byte_stream.h"

struct addrinfo;

namespace tavrel {

// Tries the addresses of `addresses` in turn and answers a stream on the first that takes the
// connection; nullptr with `failure` (naming `label`) when none does.
std::unique_ptr<ByteStream> ConnectToAny(const addrinfo* addresses, const std::string& label,
                                         std::chrono::milliseconds stepTimeout,
                                         const std::stop_token& stop, Status* failure);

class TcpConnector : public StreamConnector {
 public:
  TcpConnector(std::chrono::milliseconds stepTimeout, std::stop_token stop = {})
      : m_stepTimeout(stepTimeout), m_stop(std::move(stop)) {}
  std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint, Status* failure) override;

 private:
  std::chrono::milliseconds m_stepTimeout;
  std::stop_token m_stop;
};

}  // namespace tavrel
