// A connection as the SOAP transport sees it: send spans of bytes, receive what comes, every
// wait bounded. The TCP connection implements it; tests and fuzzers put bytes of their own.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "service/http_endpoint.h"
#include "util/status.h"

namespace tavrel {

enum class IoStatus {
  kOk,
  kClosed,     // the peer ended the connection (receive), or reset it
  kTimeout,    // no progress within the step time-out
  kError,
  kCancelled,  // the caller asked to stop
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Sends every byte of `pieces`, in order, in as few system calls as the connection takes.
  // Each wait for progress is bounded by the step time-out, so a peer that reads slowly but
  // steadily keeps the call going.
  virtual IoStatus SendAll(std::initializer_list<std::string_view> pieces) = 0;
  // Receives at most `capacity` bytes: kOk with `*received` > 0, or why nothing came.
  virtual IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received) = 0;
};

class StreamConnector {
 public:
  virtual ~StreamConnector() = default;
  // A new connection to `endpoint`, or nullptr with `failure` saying why.
  virtual std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint,
                                              Status* failure) = 0;
};

}  // namespace tavrel
