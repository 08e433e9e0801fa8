// TCP connections for the SOAP transport: every resolved address tried in turn, each connect
// wait bounded by the step time-out, and a stop request ending any wait at once.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "service/byte_stream.h"

namespace tavrel {

// One address a host name resolved to, with the port in it.
struct SocketAddress {
  int family = 0;
  int type = 0;
  int protocol = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
  bool operator==(const SocketAddress& other) const;
};

// The addresses of `endpoint`'s host with its port, as the system resolver gives them; the
// error kAddressUnresolved when there are none.
Status ResolveEndpoint(const HttpEndpoint& endpoint, std::vector<SocketAddress>* addresses);

// Tries `addresses` in turn and answers a stream on the first that takes the connection;
// nullptr with `failure` (naming `label`) when none does.
std::unique_ptr<ByteStream> ConnectToAny(std::span<const SocketAddress> addresses,
                                         const std::string& label,
                                         std::chrono::milliseconds stepTimeout,
                                         const std::stop_token& stop, Status* failure);

// Connects over TCP. The addresses of the last host it reached are kept, so a run that makes
// many calls to one server resolves its name once; they are looked up again when none of them
// takes a connection. Used by one thread at a time.
class TcpConnector : public StreamConnector {
 public:
  using Resolver = std::function<Status(const HttpEndpoint&, std::vector<SocketAddress>*)>;
  explicit TcpConnector(Resolver resolve = ResolveEndpoint) : m_resolve(std::move(resolve)) {}

  std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint,
                                      std::chrono::milliseconds stepTimeout,
                                      const std::stop_token& stop, Status* failure) override;

 private:
  Resolver m_resolve;
  std::string m_host;
  std::uint16_t m_port = 0;
  std::vector<SocketAddress> m_addresses;
};

}  // namespace tavrel
