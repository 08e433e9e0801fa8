#include "service/tcp_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "util/unique_fd.h"

namespace tavrel {

namespace {

// An eventfd that becomes readable when stop is requested, so polls can wait on it too.
class StopSignal {
 public:
  explicit StopSignal(const std::stop_token& stop) {
    if (!stop.stop_possible()) return;
    m_fd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_fd) return;
    m_callback.emplace(stop, Wake{m_fd.get()});
  }
  int fd() const { return m_fd.get(); }

 private:
  struct Wake {
    int fd;
    void operator()() const {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
  };
  UniqueFd m_fd;
  std::optional<std::stop_callback<Wake>> m_callback;
};

// Waits until `fd` is ready for `events`: kOk, kTimeout or kCancelled.
IoStatus WaitFor(int fd, short events, std::chrono::milliseconds timeout, int stopFd) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  const nfds_t count = stopFd >= 0 ? 2 : 1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int n = ::poll(fds, count, static_cast<int>(std::max<long long>(0, left.count())));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return IoStatus::kError;
    if (count == 2 && fds[1].revents) return IoStatus::kCancelled;
    if (n == 0) return IoStatus::kTimeout;
    return IoStatus::kOk;  // ready, or an error the next call will report
  }
}

class TcpStream : public ByteStream {
 public:
  TcpStream(UniqueFd fd, std::chrono::milliseconds stepTimeout, const std::stop_token& stop)
      : m_fd(std::move(fd)), m_stepTimeout(stepTimeout), m_stop(stop) {}

  IoStatus SendAll(std::initializer_list<std::string_view> pieces) override {
    std::vector<iovec> vec;
    for (std::string_view piece : pieces) {
      if (!piece.empty()) vec.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < vec.size()) {
      msghdr message{};
      message.msg_iov = vec.data() + first;
      message.msg_iovlen = std::min<std::size_t>(vec.size() - first, IOV_MAX);
      const ssize_t n = ::sendmsg(m_fd.get(), &message, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          return errno == EPIPE || errno == ECONNRESET ? IoStatus::kClosed : IoStatus::kError;
        }
        if (const IoStatus ready = WaitFor(m_fd.get(), POLLOUT, m_stepTimeout, m_stop.fd());
            ready != IoStatus::kOk) {
          return ready;
        }
        continue;
      }
      // Step past what went out.
      auto sent = static_cast<std::size_t>(n);
      while (first < vec.size() && sent >= vec[first].iov_len) sent -= vec[first++].iov_len;
      if (first < vec.size()) {
        vec[first].iov_base = static_cast<char*>(vec[first].iov_base) + sent;
        vec[first].iov_len -= sent;
      }
    }
    return IoStatus::kOk;
  }

  IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received) override {
    for (;;) {
      const ssize_t n = ::recv(m_fd.get(), buffer, capacity, 0);
      if (n > 0) {
        *received = static_cast<std::size_t>(n);
        return IoStatus::kOk;
      }
      if (n == 0) return IoStatus::kClosed;
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) return IoStatus::kClosed;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::kError;
      if (const IoStatus ready = WaitFor(m_fd.get(), POLLIN, m_stepTimeout, m_stop.fd());
          ready != IoStatus::kOk) {
        return ready;
      }
    }
  }

 private:
  UniqueFd m_fd;
  std::chrono::milliseconds m_stepTimeout;
  StopSignal m_stop;
};

std::string AddressText(const HttpEndpoint& endpoint) {
  return endpoint.host + ":" + std::to_string(endpoint.port);
}

}  // namespace

std::unique_ptr<ByteStream> TcpConnector::Connect(const HttpEndpoint& endpoint,
                                                  Status* failure) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    *failure = Status(StatusCode::kAddressUnresolved).WithHost(endpoint.host);
    return nullptr;
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
  return ConnectToAny(found, AddressText(endpoint), m_stepTimeout, m_stop, failure);
}

std::unique_ptr<ByteStream> ConnectToAny(const addrinfo* addresses, const std::string& label,
                                         std::chrono::milliseconds stepTimeout,
                                         const std::stop_token& stopToken, Status* failure) {
  StopSignal stop(stopToken);
  const auto refusedOrNot = [&label](int error) {
    return Status(error == ECONNREFUSED ? StatusCode::kConnectionRefused : StatusCode::kNoConnection)
        .WithHost(label);
  };
  *failure = Status(StatusCode::kNoConnection).WithHost(label);
  for (const addrinfo* a = addresses; a; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         a->ai_protocol));
    if (!fd) continue;
    // A fresh connection starts with a send buffer of a few kilobytes and grows it slowly; a
    // request of megabytes goes out several times faster with a large one from the start.
    const int sendBuffer = 4 * 1024 * 1024;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        *failure = refusedOrNot(errno);
        continue;
      }
      const IoStatus ready = WaitFor(fd.get(), POLLOUT, stepTimeout, stop.fd());
      if (ready == IoStatus::kCancelled) {
        *failure = Status(StatusCode::kStopped);
        return nullptr;
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (ready == IoStatus::kTimeout) {
        *failure = Status(StatusCode::kConnectTimedOut).WithHost(label).WithNumber(stepTimeout.count());
        continue;
      }
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        *failure = refusedOrNot(error);
        continue;
      }
    }
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::make_unique<TcpStream>(std::move(fd), stepTimeout, stopToken);
  }
  return nullptr;
}

}  // namespace tavrel
