// A connection as the SOAP transport sees it: steps that never wait, one wait that is always
// bounded, and the clock the waits run on. The TCP connection implements it; tests and fuzzers
// put bytes (and a clock) of their own. How long a call may go without progress is decided
// above it, in stream_waits.h, the same for every connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <stop_token>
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
  kNotYet,     // no room, or nothing come, at this moment: wait, then try again
};

enum class Awaited {
  kRoom,   // room to hand over more bytes
  kInput,  // bytes to receive, or the end of the connection
};

class ByteStream {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~ByteStream() = default;
  // Hands over as many of the leading bytes of `pieces` (in order) as the connection takes at
  // once: kOk with `*taken` > 0, kNotYet when it has no room, or why it cannot.
  virtual IoStatus Put(std::span<const std::string_view> pieces, std::size_t* taken) = 0;
  // Of every byte handed over so far, how many the peer has not yet acknowledged.
  virtual std::size_t Unacknowledged() = 0;
  // Receives at most `capacity` bytes of what has come: kOk with `*received` > 0, kNotYet when
  // nothing has, or how the connection ended.
  virtual IoStatus Get(char* buffer, std::size_t capacity, std::size_t* received) = 0;
  // Waits at most `timeout` for `what`: kOk when it came (or the connection failed, which the
  // next step reports), kTimeout, kCancelled or kError.
  virtual IoStatus Wait(Awaited what, std::chrono::milliseconds timeout) = 0;
  // The clock the waits run on.
  virtual Clock::time_point Now() = 0;
};

class StreamConnector {
 public:
  virtual ~StreamConnector() = default;
  // A new connection to `endpoint`, waiting at most `stepTimeout` for each address and ended at
  // once by `stop`; nullptr with `failure` saying why.
  virtual std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint,
                                              std::chrono::milliseconds stepTimeout,
                                              const std::stop_token& stop, Status* failure) = 0;
};

}  // namespace tavrel
