// A TCP peer on 127.0.0.1 that plays exact bytes: for its n-th connection it reads one HTTP
// request (head plus Content-Length body), records the bytes, then plays the n-th script.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {

struct PeerScript {
  std::vector<std::string> pieces;         // written in order, with `pause` between them
  std::chrono::milliseconds pause{0};
  bool neverAnswer = false;                // hold the connection open without a byte
  bool resetAtEnd = false;                 // end with a reset instead of an orderly close
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<PeerScript> scripts);
  ~ScriptedPeer();

  std::uint16_t port() const { return m_port; }
  std::string Url(const std::string& path = "/DEZServiceEx.asmx") const;
  // Requests received so far, one per connection.
  std::vector<std::string> requests() const;

 private:
  void Run();

  std::vector<PeerScript> m_scripts;
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  bool m_stopping = false;
};

}  // namespace tavrel::test
