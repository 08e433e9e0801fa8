/*
 * Plays scripted connections without sockets. Connect pairs the next script with a new Peer and
 * returns a Stream, which itself keeps only its place in the receives; the bytes and the clock
 * live in the connector, so a Stream must not outlive it. Put appends to the peer's bytes, Tick
 * moves them across at the script's pace, and Get plays the receives once all of them are taken.
 */
#include "support/memory_stream.h"

#include <algorithm>

namespace tavrel::test {

namespace {

Step Ending(IoStatus end) {
  Step step("");
  step.end = end;
  return step;
}

}  // namespace

Step Cut() { return Ending(IoStatus::kClosed); }
Step Stall() { return Ending(IoStatus::kTimeout); }
Step Stop() { return Ending(IoStatus::kCancelled); }
Step Fail() { return Ending(IoStatus::kError); }

class MemoryConnector::Stream : public ByteStream {
 public:
  Stream(MemoryConnector& connector, std::size_t index)
      : m_connector(connector), m_index(index), m_script(connector.m_scripts[index]) {}

  IoStatus Put(std::span<const std::string_view> pieces, std::size_t* taken) override {
    *taken = 0;
    // These endings come before any byte is handed over. kTimeout goes on instead: the peer takes
    // nothing, yet the connection still accepts bytes up to `holds`.
    if (m_script.send != IoStatus::kOk && m_script.send != IoStatus::kTimeout) {
      return m_script.send;
    }
    if (Broken()) return IoStatus::kError;
    std::size_t room = Room();
    Peer& peer = this->peer();
    for (std::string_view piece : pieces) {
      const std::size_t n = std::min(room, piece.size());
      peer.handed.append(piece.substr(0, n));
      room -= n;
      *taken += n;
      // A piece cut short means the room is used up. With room for 5 and pieces of 3 and 4 bytes,
      // 3 and 2 go in and *taken is 5.
      if (n < piece.size()) break;
    }
    TakeAtOnce();
    return *taken > 0 ? IoStatus::kOk : IoStatus::kNotYet;
  }

  std::size_t Unacknowledged() override {
    TakeAtOnce();
    return peer().handed.size() - peer().taken;
  }

  IoStatus Get(char* buffer, std::size_t capacity, std::size_t* received) override {
    *received = 0;
    const Step* step = Answering() ? Current() : nullptr;
    // No step while answering means the script is played out; otherwise the request is still being
    // taken and the caller has to wait.
    if (!step) return Answering() ? IoStatus::kClosed : IoStatus::kNotYet;
    if (step->end == IoStatus::kTimeout) return IoStatus::kNotYet;
    if (step->end != IoStatus::kOk) return step->end;
    *received = std::min(capacity, step->bytes.size() - m_at);
    std::copy_n(step->bytes.data() + m_at, *received, buffer);
    // Current() leaves the step once m_at reaches its end: a 10-byte step read with a capacity of
    // 4 gives 4, 4 and 2 bytes.
    m_at += *received;
    return IoStatus::kOk;
  }

  IoStatus Wait(Awaited what, std::chrono::milliseconds timeout) override {
    // Readiness is checked before the time, so a zero timeout still succeeds on a ready stream and
    // otherwise returns without a Tick.
    for (std::chrono::milliseconds waited{0};; ++waited) {
      if (Broken()) return IoStatus::kError;
      if (what == Awaited::kRoom && Room() > 0) return IoStatus::kOk;
      if (what == Awaited::kInput && Answering()) {
        const Step* step = Current();
        if (step && step->end == IoStatus::kCancelled) return IoStatus::kCancelled;
        // A close or an error counts as input here, because Get is what reports it.
        if (!step || step->end != IoStatus::kTimeout) return IoStatus::kOk;
      }
      if (waited >= timeout) return IoStatus::kTimeout;
      Tick();
    }
  }

  Clock::time_point Now() override { return Clock::time_point() + m_connector.m_elapsed; }

 private:
  // Looked up by index on each use, since a later Connect may grow m_peers and move its elements.
  Peer& peer() { return m_connector.m_peers[m_index]; }

  std::size_t Limit() const {
    return m_script.send == IoStatus::kTimeout ? 0 : m_script.takesAtMost;
  }
  // Room left for bytes the peer has not taken.
  std::size_t Room() {
    TakeAtOnce();
    const std::size_t held = peer().handed.size() - peer().taken;
    if (m_script.holds == kUnbounded) return kUnbounded;
    return m_script.holds - std::min(held, m_script.holds);
  }
  void TakeAtOnce() {
    if (m_script.perMs != 0) return;
    // For a peer without a pace; max keeps `taken` from ever falling.
    peer().taken = std::max(peer().taken, std::min(peer().handed.size(), Limit()));
  }
  // A millisecond passes; a pacing peer takes its bytes of it.
  void Tick() {
    ++m_connector.m_elapsed;
    if (m_script.perMs == 0) return;
    const std::size_t until = std::min(peer().handed.size(), Limit());
    // With perMs 100 and 250 bytes waiting, three ticks take 100, 100 and 50.
    if (peer().taken < until) peer().taken += std::min(m_script.perMs, until - peer().taken);
  }
  bool Broken() {
    TakeAtOnce();
    return peer().taken >= m_script.breaksAt;
  }
  // The peer answers once it has taken the whole request.
  bool Answering() {
    TakeAtOnce();
    // Also true before anything is handed over, so a script's receives can play without a request.
    return peer().taken == peer().handed.size();
  }
  // The step the next receive plays; nullptr past the last.
  const Step* Current() {
    // Steps whose bytes are used up, and empty ones, are passed with m_at reset. An ending is
    // never passed, so later calls find it again.
    for (; m_step < m_script.receives.size(); ++m_step, m_at = 0) {
      const Step& step = m_script.receives[m_step];
      if (step.end != IoStatus::kOk || m_at < step.bytes.size()) return &step;
    }
    return nullptr;
  }

  MemoryConnector& m_connector;
  std::size_t m_index;
  const StreamScript& m_script;
  std::size_t m_step = 0;
  std::size_t m_at = 0;
};

std::unique_ptr<ByteStream> MemoryConnector::Connect(const HttpEndpoint& endpoint,
                                                     std::chrono::milliseconds,
                                                     const std::stop_token&, Status* failure) {
  if (m_peers.size() == m_scripts.size()) {
    *failure = Status(StatusCode::kConnectionRefused)
                   .WithHost(endpoint.host + ":" + std::to_string(endpoint.port));
    return nullptr;
  }
  m_endpoints.push_back(endpoint);
  m_peers.emplace_back();
  return std::make_unique<Stream>(*this, m_peers.size() - 1);
}

std::vector<std::string> MemoryConnector::sent() const {
  std::vector<std::string> sent;
  // Only the taken part counts; bytes still held by the connection are left out.
  for (const Peer& peer : m_peers) sent.push_back(peer.handed.substr(0, peer.taken));
  return sent;
}

}  // namespace tavrel::test
