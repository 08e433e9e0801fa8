/*
 * Runs a small blocking HTTP server: one thread accepts, and each connection gets a detached
 * thread that reads one request, calls the handler and writes the Reply in the mode it asks for.
 * The handler can therefore run on several threads at once. The threads share Impl, whose stopping
 * flag ends their loops and whose active count lets the destructor wait until the last one is done
 * with it.
 */
#include "http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

namespace tavrel::sim {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string Lower(std::string s) {
  // tolower needs a non-negative value, so the characters are taken as unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The file is opened at its end, so the position is its size. A file that cannot be opened counts
// as 0 bytes.
std::uint64_t BodySize(const Reply& reply) {
  if (reply.bodyFile.empty()) return reply.body.size();
  std::ifstream in(reply.bodyFile, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::uint64_t>(in.tellg()) : 0;
}

void Serve(tcp::socket socket, const Handler& handler, const std::atomic<bool>& stopping) {
  beast::error_code ec;
  // Answers go out at once: a head and a body in separate small writes would otherwise wait
  // for the peer's delayed acknowledgement, and the simulator would set the pace of a benchmark.
  socket.set_option(tcp::no_delay(true), ec);
  beast::flat_buffer buffer;
  buffer.reserve(1 << 20);  // reads are sized by the room left: keep it large
  http::request_parser<http::string_body> parser;
  // Beast's default limit for request bodies is much smaller and would make large uploads fail in
  // the read.
  parser.body_limit(std::uint64_t{1} << 30);
  http::read(socket, buffer, parser, ec);
  if (ec) return;
  const auto& message = parser.get();
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  // Handlers must look headers up by lower-case name. If a header is repeated, the last value
  // wins.
  for (const auto& field : message) {
    request.headers[Lower(std::string(field.name_string()))] = std::string(field.value());
  }
  request.body = message.body();

  const Reply reply = handler(request);
  // Returning destroys the socket, so the peer sees the connection close without a status line.
  if (reply.mode == Reply::Mode::kCloseWithoutAnswer) return;
  // Holds the connection open without a byte, checking every 50 ms so that the destructor is not
  // kept waiting.
  if (reply.mode == Reply::Mode::kStall) {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  const std::uint64_t size = BodySize(reply);
  std::ostringstream head;
  head << "HTTP/1.1 " << reply.status << " " << Reason(reply.status) << "\r\n"
       << "Content-Type: " << reply.contentType << "\r\n"
       << "Content-Length: " << size << "\r\n"
       << "Connection: close\r\n\r\n";
  const std::string headText = head.str();
  // Content-Length still announces the full size. With a size of 69536 and a cut after 1000, the
  // peer is promised 69536 bytes and gets 1000 before the end of the stream. A cut beyond the size
  // sends everything.
  const std::uint64_t limit =
      reply.mode == Reply::Mode::kCutShort ? std::min(reply.cutAfterBytes, size) : size;
  if (reply.bodyFile.empty()) {
    const std::array<net::const_buffer, 2> answer = {
        net::buffer(headText), net::buffer(reply.body.data(), static_cast<std::size_t>(limit))};
    net::write(socket, answer, ec);
  } else {
    net::write(socket, net::buffer(headText), ec);
    if (ec) return;
    std::ifstream in(reply.bodyFile, std::ios::binary);
    std::vector<char> piece(64 * 1024);
    if (reply.bytesPerSecond > 0) {
      // A piece is about 50 ms of data: 100000 bytes per second gives 5000 bytes. Rates below 20
      // would give 0, so the lower bound is 1, and the upper bound is the 64 KiB buffer.
      piece.resize(std::clamp<std::uint64_t>(reply.bytesPerSecond / 20, 1, piece.size()));
    }
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    while (!ec && sent < limit && in && !stopping) {
      // Each piece is due at a time counted from the start, so delays in writing do not add up: at
      // 100000 bytes per second, the piece after the first 50000 bytes is due at 500 ms.
      if (reply.bytesPerSecond > 0) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(sent * 1000000 / reply.bytesPerSecond));
      }
      in.read(piece.data(), static_cast<std::streamsize>(
                                std::min<std::uint64_t>(piece.size(), limit - sent)));
      const auto got = static_cast<std::size_t>(in.gcount());
      // Ends the loop if the file yields fewer bytes than BodySize measured.
      if (got == 0) break;
      net::write(socket, net::buffer(piece.data(), got), ec);
      sent += got;
    }
  }
  // Closes only the sending direction: the peer sees the end of the answer while the read below
  // can still wait on it.
  socket.shutdown(tcp::socket::shutdown_send, ec);
  // Let the peer read everything before the socket goes away.
  char drain[256];
  socket.read_some(net::buffer(drain), ec);
}

}  // namespace

// ioc is declared before acceptor because the acceptor is built on it and must be destroyed first.
struct HttpServer::Impl {
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::uint16_t port = 0;
  Handler handler;
  std::atomic<bool> stopping{false};
  std::atomic<int> active{0};
  std::thread acceptThread;
};

// Opening, binding and listening happen here and throw on failure, before any thread exists. Port
// 0 lets the system choose, so the real port is read back after bind.
HttpServer::HttpServer(const std::string& address, std::uint16_t port, Handler handler)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->handler = std::move(handler);
  const tcp::endpoint endpoint(net::ip::make_address(address), port);
  m_impl->acceptor.open(endpoint.protocol());
  m_impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
  // Accepted connections inherit it: a large window from the first byte, so that the simulator
  // is never what limits a client's upload.
  m_impl->acceptor.set_option(net::socket_base::receive_buffer_size(4 * 1024 * 1024));
  m_impl->acceptor.bind(endpoint);
  m_impl->acceptor.listen();
  m_impl->port = m_impl->acceptor.local_endpoint().port();
  Impl* impl = m_impl.get();
  impl->acceptThread = std::thread([impl] {
    while (!impl->stopping) {
      beast::error_code ec;
      tcp::socket socket(impl->ioc);
      impl->acceptor.accept(socket, ec);
      if (ec || impl->stopping) continue;
      // Counted on the accept thread, before the new thread starts. Counting inside that thread
      // would let the destructor see 0 and free Impl while a connection was just starting.
      ++impl->active;
      std::thread([impl, s = std::move(socket)]() mutable {
        // The socket moves into Serve and is gone before the count drops, so no socket outlives
        // ioc.
        Serve(std::move(s), impl->handler, impl->stopping);
        --impl->active;
      }).detach();
    }
  });
}

// The order matters: the flag is set first so that the woken accept loop ends, and the join comes
// before the wait on active so that no new connection can be counted afterwards.
HttpServer::~HttpServer() {
  m_impl->stopping = true;
  beast::error_code ec;
  {
    // Wake the blocked accept with a connection of our own.
    net::io_context ioc;
    tcp::socket poke(ioc);
    poke.connect(tcp::endpoint(m_impl->acceptor.local_endpoint(ec).address(), m_impl->port), ec);
  }
  if (m_impl->acceptThread.joinable()) m_impl->acceptThread.join();
  m_impl->acceptor.close(ec);
  while (m_impl->active > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::uint16_t HttpServer::port() const { return m_impl->port; }

}  // namespace tavrel::sim
