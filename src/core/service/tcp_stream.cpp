/*
 * Opens a non-blocking TCP connection to one of a host's addresses and hands it to the caller as a
 * byte stream. The connector looks the name up or reuses its kept addresses, then tries them in
 * turn. Sending and receiving on the stream do not block: they answer kNotYet, and the caller
 * waits and tries again. The waits while connecting and afterwards go through one poll helper,
 * which also watches an eventfd written to on a stop request. That eventfd is made before the
 * first connect and moves into the stream, so it serves both phases.
 */
#include "service/tcp_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "util/unique_fd.h"

namespace tavrel {

namespace {

// An eventfd that becomes readable when stop is requested, so polls can wait on it too.
class StopSignal {
 public:
  // A token that can never be stopped needs no eventfd; fd() then stays -1 and waits poll the
  // socket alone. If stop was already requested, the callback runs inside emplace, so the first
  // wait sees it.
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
      // The value is never read back, so the eventfd stays readable and later waits end with
      // kCancelled too.
      [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
  };
  UniqueFd m_fd;
  // Declared after m_fd so that it is destroyed first: its destructor unregisters the callback, or
  // waits for one running on another thread, before the descriptor is closed.
  std::optional<std::stop_callback<Wake>> m_callback;
};

// Waits until `fd` is ready for `events`: kOk, kTimeout or kCancelled.
IoStatus WaitFor(int fd, short events, std::chrono::milliseconds timeout, int stopFd) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  const nfds_t count = stopFd >= 0 ? 2 : 1;
  // Fixed once, so a signal does not restart the wait: with 30000 ms and an interruption after
  // 10000, the next poll gets about 20000.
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
  TcpStream(UniqueFd fd, std::unique_ptr<StopSignal> stop)
      : m_fd(std::move(fd)), m_stop(std::move(stop)) {}

  // Offers the pieces as one gathered write without joining them in memory. The kernel may take
  // only part: of pieces of 300 and 5000 bytes it may take 1000, which is the first piece and 700
  // bytes of the second. The caller must offer the rest again, as it must any pieces after the
  // sixteenth.
  IoStatus Put(std::span<const std::string_view> pieces, std::size_t* taken) override {
    *taken = 0;
    iovec vec[16];
    std::size_t count = 0;
    for (std::string_view piece : pieces) {
      if (count == std::size(vec)) break;
      vec[count++] = {const_cast<char*>(piece.data()), piece.size()};
    }
    msghdr message{};
    message.msg_iov = vec;
    message.msg_iovlen = count;
    for (;;) {
      // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
      // which by default ends the process; this way it comes back as EPIPE.
      const ssize_t n = ::sendmsg(m_fd.get(), &message, MSG_NOSIGNAL);
      if (n > 0) {
        *taken = static_cast<std::size_t>(n);
        return IoStatus::kOk;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::kNotYet;
      return errno == EPIPE || errno == ECONNRESET ? IoStatus::kClosed : IoStatus::kError;
    }
  }

  std::size_t Unacknowledged() override {
    int queued = 0;
    // Where the kernel cannot say, everything counts as arrived: the answer's wait then starts
    // at once, as it did before the queue was looked at.
    if (::ioctl(m_fd.get(), SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  IoStatus Get(char* buffer, std::size_t capacity, std::size_t* received) override {
    *received = 0;
    for (;;) {
      const ssize_t n = ::recv(m_fd.get(), buffer, capacity, 0);
      if (n > 0) {
        *received = static_cast<std::size_t>(n);
        return IoStatus::kOk;
      }
      // recv gives 0 when the peer has ended its side, but also for a capacity of 0, so callers
      // need room for at least one byte.
      if (n == 0) return IoStatus::kClosed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::kNotYet;
      return errno == ECONNRESET ? IoStatus::kClosed : IoStatus::kError;
    }
  }

  IoStatus Wait(Awaited what, std::chrono::milliseconds timeout) override {
    return WaitFor(m_fd.get(), what == Awaited::kRoom ? POLLOUT : POLLIN, timeout, m_stop->fd());
  }

  Clock::time_point Now() override { return Clock::now(); }

 private:
  UniqueFd m_fd;
  std::unique_ptr<StopSignal> m_stop;
};

std::string AddressText(const HttpEndpoint& endpoint) {
  return endpoint.host + ":" + std::to_string(endpoint.port);
}

}  // namespace

bool SocketAddress::operator==(const SocketAddress& other) const {
  return family == other.family && type == other.type && protocol == other.protocol &&
         length == other.length && std::memcmp(&address, &other.address, length) == 0;
}

Status ResolveEndpoint(const HttpEndpoint& endpoint, std::vector<SocketAddress>* addresses) {
  addresses->clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // With a socket type given, the resolver lists an address once instead of once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    return Status(StatusCode::kAddressUnresolved).WithHost(endpoint.host);
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    address.family = a->ai_family;
    address.type = a->ai_socktype;
    address.protocol = a->ai_protocol;
    std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    addresses->push_back(address);
  }
  if (addresses->empty()) return Status(StatusCode::kAddressUnresolved).WithHost(endpoint.host);
  return {};
}

std::unique_ptr<ByteStream> TcpConnector::Connect(const HttpEndpoint& endpoint,
                                                  std::chrono::milliseconds stepTimeout,
                                                  const std::stop_token& stop, Status* failure) {
  const bool kept = !m_addresses.empty() && m_host == endpoint.host && m_port == endpoint.port;
  if (!kept) {
    // If the lookup fails, m_host and m_port still name the earlier host; the emptied list is what
    // makes the next call look up again.
    m_addresses.clear();
    if (Status resolved = m_resolve(endpoint, &m_addresses); !resolved.ok()) {
      *failure = std::move(resolved);
      return nullptr;
    }
    m_host = endpoint.host;
    m_port = endpoint.port;
  }
  const std::string label = AddressText(endpoint);
  std::unique_ptr<ByteStream> stream = ConnectToAny(m_addresses, label, stepTimeout, stop, failure);
  if (stream || !kept || failure->code() == StatusCode::kStopped) return stream;
  // The name may point elsewhere by now.
  std::vector<SocketAddress> fresh;
  // The comparison depends on order, so the same addresses in another order are tried again. When
  // the lookup fails or brings nothing new, `failure` keeps the reason from the first round.
  if (!m_resolve(endpoint, &fresh).ok() || fresh == m_addresses) return nullptr;
  m_addresses = std::move(fresh);
  return ConnectToAny(m_addresses, label, stepTimeout, stop, failure);
}

// The time-out applies to each address: two silent ones at 5000 ms take about 10 seconds.
// `failure` is set before the loop and not cleared when an address connects, so success shows only
// in the returned pointer.
std::unique_ptr<ByteStream> ConnectToAny(std::span<const SocketAddress> addresses,
                                         const std::string& label,
                                         std::chrono::milliseconds stepTimeout,
                                         const std::stop_token& stopToken, Status* failure) {
  auto stop = std::make_unique<StopSignal>(stopToken);
  const auto refusedOrNot = [&label](int error) {
    return Status(error == ECONNREFUSED ? StatusCode::kConnectionRefused : StatusCode::kNoConnection)
        .WithHost(label);
  };
  *failure = Status(StatusCode::kNoConnection).WithHost(label);
  for (const SocketAddress& a : addresses) {
    UniqueFd fd(::socket(a.family, a.type | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol));
    if (!fd) continue;
    // A fresh connection starts with a send buffer of a few kilobytes and grows it slowly; a
    // request of megabytes goes out several times faster with a large one from the start. The
    // time-outs count what reached the peer, not what the buffer took.
    const int sendBuffer = 4 * 1024 * 1024;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
      if (errno != EINPROGRESS) {
        *failure = refusedOrNot(errno);
        continue;
      }
      const IoStatus ready = WaitFor(fd.get(), POLLOUT, stepTimeout, stop->fd());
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
      // Writable only means the attempt is over; SO_ERROR tells how it ended, with 0 for
      // connected.
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        *failure = refusedOrNot(error);
        continue;
      }
    }
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::make_unique<TcpStream>(std::move(fd), std::move(stop));
  }
  return nullptr;
}

}  // namespace tavrel
