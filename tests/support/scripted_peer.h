// A TCP peer on 127.0.0.1 that plays exact bytes: for its n-th connection it reads one HTTP
// request (head plus Content-Length body), records the bytes, then plays the n-th script. For
// what a real socket does; byte-level cases belong on support/memory_stream.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {

struct PeerScript {
  std::vector<std::string> pieces;         // written in order, with `pause` between them
  std::chrono::milliseconds pause{0};      // cut short by EndPauses() and by the peer's end
  bool neverAnswer = false;                // hold the connection open without a byte
  bool resetAtEnd = false;                 // end with a reset instead of an orderly close
  // A slow reader: the request is read `readPiece` bytes at a time, `readPause` apart, through a
  // small receive buffer (0: as fast as it comes).
  std::size_t readPiece = 0;
  std::chrono::milliseconds readPause{0};
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<PeerScript> scripts);
  ~ScriptedPeer();

  std::uint16_t port() const { return m_port; }
  std::string Url(const std::string& path = "/DEZServiceEx.asmx") const;
  // Requests received so far, one per connection.
  std::vector<std::string> requests() const;
  // Waits until `count` requests have come, at most `bound`; false when they have not.
  bool WaitForRequests(std::size_t count,
                       std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  // Ends the pause under way and every later one: the rest of each script goes out at once.
  void EndPauses();

 private:
  void Run();

  std::vector<PeerScript> m_scripts;
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_requests;
  bool m_pausesEnded = false;
  bool m_stopping = false;
};

}  // namespace tavrel::test
