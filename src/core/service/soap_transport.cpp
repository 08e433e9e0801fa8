#include "service/soap_transport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>

namespace tavrel {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

constexpr std::size_t kSendPieceBytes = 4096;
constexpr int kMaxRedirects = 10;

struct Answer {
  unsigned status = 0;
  std::string location;
  bool connectionClose = false;
  std::string body;
};

// One connection with its own event loop; every step is bounded by the step time-out.
class Connection {
 public:
  explicit Connection(std::chrono::milliseconds stepTimeout)
      : m_stream(m_ioc), m_stepTimeout(stepTimeout) {}

  bool Open(const HttpEndpoint& endpoint) {
    beast::error_code ec;
    tcp::resolver resolver(m_ioc);
    const auto results = resolver.resolve(endpoint.host, std::to_string(endpoint.port), ec);
    if (ec || results.empty()) return false;
    const tcp::endpoint first = results.begin()->endpoint();
    ec = Step([&](auto handler) { m_stream.async_connect(first, handler); });
    m_open = !ec;
    return m_open;
  }

  bool IsOpen() const { return m_open; }

  void Close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    m_stream.close();
    m_buffer.clear();
    m_open = false;
  }

  bool Send(const std::string& head, const std::string& body) {
    if (!WriteAll(head)) return false;
    for (std::size_t offset = 0; offset < body.size(); offset += kSendPieceBytes) {
      if (!WriteAll(std::string_view(body).substr(offset, kSendPieceBytes))) return false;
    }
    return true;
  }

  // Reads the next final answer; interim 100 answers are skipped.
  bool Receive(Answer* answer) {
    for (;;) {
      http::response_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(CSoapSocketTransport::kMaxHeadBytes));
      parser.body_limit(CSoapSocketTransport::kMaxBodyBytes);
      bool endedByTimeout = false;
      while (!parser.is_done()) {
        const beast::error_code ec =
            Step([&](auto handler) { http::async_read_some(m_stream, m_buffer, parser, handler); });
        if (!ec) continue;
        // A body that runs until the peer closes also ends when a receive times out.
        if (ec == beast::error::timeout && parser.is_header_done() && !parser.chunked() &&
            !parser.content_length()) {
          endedByTimeout = true;
          break;
        }
        return false;
      }
      auto& message = parser.get();
      if (message.result_int() == 100) continue;
      answer->status = message.result_int();
      answer->location = std::string(message[http::field::location]);
      answer->connectionClose = beast::iequals(message[http::field::connection], "close") ||
                                parser.need_eof() || endedByTimeout;
      answer->body = std::move(message.body());
      return true;
    }
  }

 private:
  template <class Start>
  beast::error_code Step(Start&& start) {
    beast::error_code result = net::error::would_block;
    m_stream.expires_after(m_stepTimeout);
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    m_ioc.restart();
    m_ioc.run();
    return result;
  }

  bool WriteAll(std::string_view bytes) {
    std::size_t written = 0;
    const beast::error_code ec = Step([&](auto handler) {
      net::async_write(m_stream, net::buffer(bytes.data(), bytes.size()),
                       [&written, handler](beast::error_code e, std::size_t n) mutable {
                         written = n;
                         handler(e, n);
                       });
    });
    return !ec && written == bytes.size();
  }

  net::io_context m_ioc;
  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  std::chrono::milliseconds m_stepTimeout;
  bool m_open = false;
};

}  // namespace

std::string BuildSoapRequestHead(const HttpEndpoint& endpoint, const std::string& soapAction,
                                 std::size_t bodyBytes) {
  std::string head = "POST " + endpoint.target + " HTTP/1.1\r\n";
  if (bodyBytes > 0) head += "Content-Length: " + std::to_string(bodyBytes) + "\r\n";
  head += "Content-Type: text/xml; charset=utf-8\r\n";
  head += "SOAPAction: \"" + soapAction + "\"\r\n";
  head += "Accept: text/xml\r\n";
  head += "Host: " + endpoint.host + "\r\n";
  head += "User-Agent: Microsoft-ATL-Native/8.00\r\n";
  head += "\r\n";
  return head;
}

CSoapSocketTransport::CSoapSocketTransport(std::chrono::milliseconds stepTimeout)
    : m_stepTimeout(stepTimeout) {}

bool CSoapSocketTransport::SetEndpoint(const std::string& url) {
  m_hasEndpoint = ParseHttpUrl(url, &m_endpoint);
  return m_hasEndpoint;
}

bool CSoapSocketTransport::PostSoapRequest(const std::string& soapAction,
                                           const std::string& request,
                                           std::string* responseBody) {
  if (!m_hasEndpoint || soapAction.find_first_of("\r\n\"") != std::string::npos) return false;
  HttpEndpoint current = m_endpoint;
  Connection connection(m_stepTimeout);
  for (int redirects = 0;; ++redirects) {
    if (!connection.IsOpen() && !connection.Open(current)) return false;
    if (!connection.Send(BuildSoapRequestHead(current, soapAction, request.size()), request)) {
      return false;
    }
    Answer answer;
    if (!connection.Receive(&answer)) return false;
    if (answer.connectionClose) connection.Close();

    switch (answer.status) {
      case 200:
        if (answer.body.empty()) return false;
        *responseBody = std::move(answer.body);
        return true;
      case 202:
        responseBody->clear();
        return true;
      case 301:
      case 302:
      case 303: {
        HttpEndpoint next;
        if (redirects >= kMaxRedirects || !ResolveLocation(current, answer.location, &next)) {
          return false;
        }
        if (next.host != current.host || next.port != current.port) connection.Close();
        current = next;
        continue;
      }
      default:
        return false;  // 500 with a fault, 401/407, 201, 203–206, 304, 305 and the rest
    }
  }
}

}  // namespace tavrel
