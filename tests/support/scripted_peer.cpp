/*
 * Serves its connections one after another on a single background thread: Run accepts, has
 * ReadRequest collect the request, records it and then plays the script. The calling threads share
 * m_requests, m_pausesEnded and m_stopping with it under m_mutex, and m_changed is notified after
 * a change to any of them.
 */
#include "support/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tavrel::test {

namespace {

// Reads one request: the head, then as many body bytes as its Content-Length announces.
std::string ReadRequest(int fd, const PeerScript& script) {
  std::string data;
  char buffer[65536];
  const std::size_t piece = script.readPiece > 0 ? std::min(script.readPiece, sizeof buffer)
                                                 : sizeof buffer;
  // npos stands for a head not yet complete, when the total length is still unknown.
  std::size_t needed = std::string::npos;
  while (needed == std::string::npos || data.size() < needed) {
    if (script.readPiece > 0 && !data.empty()) std::this_thread::sleep_for(script.readPause);
    pollfd p{fd, POLLIN, 0};
    // Five seconds of silence end the reading, as a close does; what has come so far is returned.
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, piece, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (needed == std::string::npos && headEnd != std::string::npos) {
      std::size_t length = 0;
      const std::size_t at = data.find("Content-Length: ");
      // A match beyond the head belongs to the body and is ignored. 16 is the length of
      // "Content-Length: ".
      if (at != std::string::npos && at < headEnd) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
      // 4 covers the blank line that ends the head: with headEnd 120 and a body of 30, 154 bytes
      // are needed.
      needed = headEnd + 4 + length;
    }
  }
  return data;
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<PeerScript> scripts) : m_scripts(std::move(scripts)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // One slow reader is enough to shrink the buffer for every connection, as they all come from
  // this listener.
  for (const PeerScript& script : m_scripts) {
    if (script.readPiece == 0) continue;
    // Accepted connections inherit it: the sender's bytes wait on its side, not in ours.
    const int small = 16 * 1024;
    ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    break;
  }
  // The port is left 0 so that the system picks a free one; getsockname then reads it back.
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 8) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen");
  }
  m_port = ntohs(address.sin_port);
  // Started last, because Run uses the listener at once.
  m_thread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  ::shutdown(m_listener, SHUT_RDWR);
  // Joined before the listener is closed, so that Run never polls a descriptor number that may
  // already be reused.
  m_thread.join();
  ::close(m_listener);
}

std::string ScriptedPeer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> ScriptedPeer::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

bool ScriptedPeer::WaitForRequests(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, bound, [&] { return m_requests.size() >= count; });
}

void ScriptedPeer::EndPauses() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pausesEnded = true;
  }
  m_changed.notify_all();
}

void ScriptedPeer::Run() {
  for (std::size_t n = 0;; ++n) {
    pollfd p{m_listener, POLLIN, 0};
    // A quiet listener makes poll return 0 every 50 ms, which is when m_stopping is looked at.
    while (::poll(&p, 1, 50) == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) return;
    }
    const int fd = ::accept(m_listener, nullptr, nullptr);
    if (fd < 0) return;
    // A connection past the last script gets the defaults: its request is read and recorded, then
    // it is closed without an answer.
    const PeerScript script = n < m_scripts.size() ? m_scripts[n] : PeerScript{};
    const std::string request = ReadRequest(fd, script);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Recorded before the first piece goes out, so a client that has its answer also finds its
      // request in requests().
      m_requests.push_back(request);
    }
    m_changed.notify_all();
    if (script.neverAnswer) {
      for (;;) {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          if (m_stopping) break;
        }
        pollfd q{fd, POLLIN, 0};
        ::poll(&q, 1, 50);
        if (q.revents & (POLLHUP | POLLERR)) break;
        char c;
        // Stray bytes are read and dropped; a result of 0 or less means the client has closed or
        // failed.
        if ((q.revents & POLLIN) && ::recv(fd, &c, 1, 0) <= 0) break;
      }
    } else {
      for (std::size_t i = 0; i < script.pieces.size(); ++i) {
        if (i > 0) {
          std::unique_lock<std::mutex> lock(m_mutex);
          // m_pausesEnded stays set, so later waits return at once, while m_stopping gives up the
          // remaining pieces.
          m_changed.wait_for(lock, script.pause, [this] { return m_pausesEnded || m_stopping; });
          if (m_stopping) break;
        }
        ::send(fd, script.pieces[i].data(), script.pieces[i].size(), MSG_NOSIGNAL);
      }
    }
    if (script.resetAtEnd) {
      // Lingering for zero seconds makes close drop the connection with a reset.
      const linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd);
  }
}

}  // namespace tavrel::test
