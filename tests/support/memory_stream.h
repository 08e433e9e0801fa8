// Connections held in memory for what runs on the ByteStream seam: the n-th connection plays the
// n-th script, one step per receive, and keeps what it was sent. A cut, a stall or a failure at
// any receive comes back as the TCP stream reports it once its wait is over, so no test waits on
// a clock. Used by one thread.
#pragma once

#include <initializer_list>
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
Step Stall();  // nothing came within the step time-out
Step Stop();   // a stop request ended the wait
Step Fail();   // the connection failed

struct StreamScript {
  StreamScript(std::initializer_list<Step> receives = {}, IoStatus send = IoStatus::kOk)
      : receives(receives), send(send) {}
  std::vector<Step> receives;  // past the last one, the peer closes
  IoStatus send;               // what sending meets
};

class MemoryConnector : public StreamConnector {
 public:
  explicit MemoryConnector(std::vector<StreamScript> scripts) : m_scripts(std::move(scripts)) {}

  // The next script's connection; once every script has had one, refused as a port nobody
  // listens on is.
  std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint, Status* failure) override;

  // What each connection was sent, and where it went, in the order they were made.
  const std::vector<std::string>& sent() const { return m_sent; }
  const std::vector<HttpEndpoint>& endpoints() const { return m_endpoints; }

 private:
  class Stream;

  std::vector<StreamScript> m_scripts;
  std::vector<std::string> m_sent;
  std::vector<HttpEndpoint> m_endpoints;
};

}  // namespace tavrel::test
