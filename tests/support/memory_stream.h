// Connections held in memory for what runs on the ByteStream seam: the n-th connection plays the
// n-th script, one step per receive, and keeps what its peer took. Time is the connector's own:
// it moves only while a wait waits, a millisecond at a time, so a test sees a ten-second
// time-out without waiting for it. Used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/byte_stream.h"

namespace tavrel::test {

// What one receive gets: the peer's next bytes (more receives when the caller's buffer is
// smaller), or how the connection ends there; an ending answers every later receive too.
struct Step {
  // Not explicit: a script reads as the bytes it plays.
  Step(std::string bytes) : bytes(std::move(bytes)) {}
  Step(const char* bytes) : bytes(bytes) {}
  std::string bytes;
  IoStatus end = IoStatus::kOk;
};

Step Cut();    // the peer closed or reset the connection
Step Stall();  // nothing comes, however long the wait
Step Stop();   // a stop request ends the wait
Step Fail();   // the connection failed

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

struct StreamScript {
  StreamScript(std::initializer_list<Step> receives = {}, IoStatus send = IoStatus::kOk)
      : receives(receives), send(send) {}
  std::vector<Step> receives;  // past the last one, the peer closes
  // What handing over bytes meets: kOk, kClosed, kError, kCancelled at once, or kTimeout: the
  // peer takes nothing.
  IoStatus send;
  // How the peer takes the request: `perMs` bytes each millisecond (0: all at once), never more
  // than `takesAtMost`, while the connection holds at most `holds` bytes it has not taken. The
  // receives come once the peer has taken every byte handed over.
  std::size_t perMs = 0;
  std::size_t takesAtMost = kUnbounded;
  std::size_t holds = kUnbounded;
  // Once the peer has taken this many bytes, the connection fails (a reset).
  std::size_t breaksAt = kUnbounded;
};

class MemoryConnector : public StreamConnector {
 public:
  explicit MemoryConnector(std::vector<StreamScript> scripts) : m_scripts(std::move(scripts)) {}

  // The next script's connection; once every script has had one, refused as a port nobody
  // listens on is.
  std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint,
                                      std::chrono::milliseconds stepTimeout,
                                      const std::stop_token& stop, Status* failure) override;

  // What the peer of each connection took, and where each went, in the order they were made.
  std::vector<std::string> sent() const;
  const std::vector<HttpEndpoint>& endpoints() const { return m_endpoints; }
  // The time the connections' waits have taken.
  std::chrono::milliseconds elapsed() const { return m_elapsed; }

 private:
  class Stream;
  struct Peer {
    std::string handed;
    std::size_t taken = 0;
  };

  std::vector<StreamScript> m_scripts;
  std::vector<Peer> m_peers;
  std::vector<HttpEndpoint> m_endpoints;
  std::chrono::milliseconds m_elapsed{0};
};

}  // namespace tavrel::test
