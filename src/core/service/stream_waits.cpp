#include "service/stream_waits.h"

#include <algorithm>
#include <vector>

namespace tavrel {

namespace {

using std::chrono::milliseconds;

// Nothing signals that the last bytes have reached the peer, so while they are on their way the
// connection is looked at again this often: the answer's time-out starts at most this late, and
// an answer that comes meanwhile ends the wait at once.
constexpr milliseconds kLookAgain{50};

milliseconds Remaining(milliseconds bound, ByteStream::Clock::duration spent) {
  return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(bound - spent));
}

}  // namespace

IoStatus SendAll(ByteStream& stream, std::initializer_list<std::string_view> pieces,
                 milliseconds stepTimeout, bool* handedOver) {
  bool unused = false;
  bool& handedAll = handedOver ? *handedOver : unused;
  handedAll = false;
  std::vector<std::string_view> rest;
  std::size_t total = 0;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    rest.push_back(piece);
    total += piece.size();
  }
  std::size_t first = 0;    // the first piece not handed over whole
  std::size_t handed = 0;   // bytes the connection took
  std::size_t arrived = 0;  // of them, bytes the peer acknowledged
  auto lastArrival = stream.Now();
  for (;;) {
    bool tookSome = false;
    if (first < rest.size()) {
      std::size_t taken = 0;
      const IoStatus put = stream.Put(std::span(rest).subspan(first), &taken);
      if (put != IoStatus::kOk && put != IoStatus::kNotYet) return put;
      if (put == IoStatus::kOk) {
        tookSome = taken > 0;
        handed += taken;
        while (first < rest.size() && taken >= rest[first].size()) taken -= rest[first++].size();
        if (first < rest.size()) rest[first].remove_prefix(taken);
        handedAll = first == rest.size();
      }
    }
    // Progress is what reached the peer: a connection takes megabytes into its buffer at once.
    const std::size_t reached = handed - std::min(handed, stream.Unacknowledged());
    if (reached > arrived) {
      arrived = reached;
      lastArrival = stream.Now();
    }
    if (arrived == total) return IoStatus::kOk;
    if (tookSome) continue;
    const auto idle = stream.Now() - lastArrival;
    if (idle >= stepTimeout) return IoStatus::kTimeout;
    IoStatus waited;
    if (first < rest.size()) {
      waited = stream.Wait(Awaited::kRoom, Remaining(stepTimeout, idle));
    } else {
      waited = stream.Wait(Awaited::kInput, std::min(Remaining(stepTimeout, idle), kLookAgain));
      if (waited == IoStatus::kOk) return IoStatus::kOk;
    }
    if (waited != IoStatus::kOk && waited != IoStatus::kTimeout) return waited;
  }
}

IoStatus ReceiveSome(ByteStream& stream, char* buffer, std::size_t capacity,
                     std::size_t* received, milliseconds stepTimeout) {
  *received = 0;
  const auto start = stream.Now();
  for (;;) {
    const IoStatus got = stream.Get(buffer, capacity, received);
    if (got != IoStatus::kNotYet) return got;
    const auto waited = stream.Now() - start;
    if (waited >= stepTimeout) return IoStatus::kTimeout;
    const IoStatus ready = stream.Wait(Awaited::kInput, Remaining(stepTimeout, waited));
    if (ready != IoStatus::kOk && ready != IoStatus::kTimeout) return ready;
  }
}

}  // namespace tavrel
