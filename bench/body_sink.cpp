// An upload sink for the benchmarks that does what a real service must before it can parse a
// request: it reads the whole body, then answers with the bytes of ANSWER_FILE and closes. One
// connection at a time, on 127.0.0.1:PORT, as both clients of a benchmark make them. It counts
// the connections that carried a POST and the bodies that ended short; `GET /count` answers
// "CONNECTIONS SHORT", any other request 404, and neither counts.
//   body_sink PORT ANSWER_FILE      (the answer's body; the head is written here)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The Content-Length of `head` (0 when it has none); names compared without regard to case.
std::size_t ContentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string Reply(const std::string& status, const std::string& contentType,
                  const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: body_sink PORT ANSWER_FILE\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) return 2;
  const std::string answer = Reply("200 OK", "text/xml; charset=utf-8", body);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Accepted connections inherit it: a large window from the first byte, so that the sink
  // never limits a client's upload.
  const int receiveBuffer = 4 * 1024 * 1024;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0) {
    std::perror("body_sink");
    return 1;
  }

  std::vector<char> buffer(1 << 20);
  unsigned long connections = 0, short_bodies = 0;
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string head;
    std::size_t headEnd = std::string::npos;
    std::size_t bodyRead = 0;
    bool ended = false;
    while (headEnd == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        ended = true;
        break;
      }
      head.append(buffer.data(), static_cast<std::size_t>(n));
      headEnd = head.find("\r\n\r\n");
    }
    if (ended) {
      ::close(fd);
      continue;
    }
    if (head.starts_with("GET /count ")) {
      WriteAll(fd, Reply("200 OK", "text/plain", std::to_string(connections) + " " +
                                                     std::to_string(short_bodies) + "\n"));
      ::close(fd);
      continue;
    }
    if (!head.starts_with("POST ")) {
      WriteAll(fd, Reply("404 Not Found", "text/plain", "no such thing\n"));
      ::close(fd);
      continue;
    }
    ++connections;
    const std::size_t length = ContentLength(std::string_view(head).substr(0, headEnd + 2));
    bodyRead = head.size() - (headEnd + 4);
    while (bodyRead < length) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      bodyRead += static_cast<std::size_t>(n);
    }
    if (bodyRead < length) {
      ++short_bodies;
    } else {
      WriteAll(fd, answer);
    }
    ::close(fd);
  }
}
