// A small threaded HTTP/1.1 server for the simulator: one thread accepts, one thread per
// connection answers one request and closes. Handlers build a Reply (a pure function of the
// request); the server moves the bytes, including the misbehaviours tests ask for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace tavrel::sim {

struct Request {
  std::string method;
  std::string target;  // as received (percent-encoding kept)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Reply {
  enum class Mode { kNormal, kCloseWithoutAnswer, kStall, kCutShort };
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string bodyFile;  // streamed instead of `body` when set
  Mode mode = Mode::kNormal;
  std::uint64_t cutAfterBytes = 0;  // kCutShort: body bytes sent before closing
  std::uint64_t bytesPerSecond = 0;  // body pace; 0: as fast as the socket takes it
};

using Handler = std::function<Reply(const Request&)>;

class HttpServer {
 public:
  // Listens on `address`:`port` (0 picks a free port). Throws on failure.
  HttpServer(const std::string& address, std::uint16_t port, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tavrel::sim
