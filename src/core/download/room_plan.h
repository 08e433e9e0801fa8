// How the lists of one run share the room of one device. Each list alone could tell whether its
// new copy fits beside the old one, but lists fetched side by side take the room from each other:
// a list that chose to remove its old copy first could find the room gone and leave the device
// with no copy at all. The plan decides for all of them together: a list goes beside its old copy
// while the room the others have taken leaves enough; a list that does not fit so waits until
// every other list of the run is placed or has failed, then, one at a time, goes beside if it now
// fits, in place of its old copy if only that fits, or keeps its old copy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "download/device_room.h"
#include "util/mutex.h"
#include "util/status.h"

namespace tavrel {

class RoomGrant;

// A list written in place of its old copy has no way back once that is gone, so it needs this
// much room beyond its blocks: what a file system takes to keep track of a large file in many
// pieces on a fragmented device.
std::uint64_t InPlaceMargin(std::uint64_t need);

// Shared by the jobs of one run on one device (one device list folder); every method may be
// called from any thread.
class DeviceRoomPlan : public std::enable_shared_from_this<DeviceRoomPlan> {
 public:
  // `freeSpace` is asked for the free space of the device's list folder; tests stand in a small
  // device.
  static std::shared_ptr<DeviceRoomPlan> Make(FreeSpaceFunction freeSpace = FreeBytes);

  // The member a sync's record uploads are, while they mark records in the device's databases
  // beside the lists: no list goes in place of its old copy meanwhile, and the lists leave the
  // databases room to grow (their journals) as long as it lasts.
  static constexpr int kRecordUploads = -1;
  static constexpr std::uint64_t kRecordUploadsRoom = std::uint64_t{1} << 20;

  // List `index` is about to start and will ask for room or leave: until it has done either, no
  // list of the run replaces its old copy in place. Call before the list's job starts, so that a
  // list that fetched early waits for those still fetching.
  void Expect(int index);
  // List `index` will not ask for room (its job did not start, or failed before placing).
  void Leave(int index);

  // Waits until list `index`, whose new copy of `size` bytes is whole on this PC, may be put in
  // the open device folder `folder`, where its old copy is the file `file`. The device is
  // measured once, at the first list that asks. The grant says how; a refusal (kDeviceFull: the
  // bytes needed and what the device can give) or a stop (kStopped) leaves the old copy alone.
  RoomGrant Admit(int index, int folder, const std::string& file, std::uint64_t size,
                  std::stop_token stop);

 private:
  friend class RoomGrant;
  enum class Stage { kFetching, kWaiting, kBeside, kInPlace };
  struct Member {
    Stage stage = Stage::kFetching;
    std::uint64_t need = 0;     // its size, rounded up to the file system's blocks
    std::uint64_t oldCopy = 0;  // what its placing gives back
  };

  explicit DeviceRoomPlan(FreeSpaceFunction freeSpace) : m_freeSpace(std::move(freeSpace)) {}
  // The free space still to be had: measured, less what lists have taken since.
  std::uint64_t Available() const REQUIRES(m_mutex);
  bool OthersBusy(int index) const REQUIRES(m_mutex);
  void Finish(int index, bool placed, bool oldCopyGone);

  const FreeSpaceFunction m_freeSpace;
  mutable Mutex m_mutex;
  std::condition_variable_any m_changed;
  std::map<int, Member> m_members GUARDED_BY(m_mutex);
  bool m_measured GUARDED_BY(m_mutex) = false;
  std::optional<std::uint64_t> m_free GUARDED_BY(m_mutex);  // empty: the device does not say
  std::uint64_t m_block GUARDED_BY(m_mutex) = 1;
  std::uint64_t m_reserved GUARDED_BY(m_mutex) = 0;  // by copies beside on their way
  bool m_inPlace GUARDED_BY(m_mutex) = false;
};

// How one list may be put on the device; tells the plan when it is placed (or not) as it goes.
class RoomGrant {
 public:
  enum class Way { kBeside, kInPlace, kRefused };

  RoomGrant() = default;
  ~RoomGrant() { Done(false, false); }
  RoomGrant(RoomGrant&& other) noexcept;
  RoomGrant& operator=(RoomGrant&&) = delete;
  RoomGrant(const RoomGrant&) = delete;
  RoomGrant& operator=(const RoomGrant&) = delete;

  Way way() const { return m_way; }
  // Why the list may not be placed: kDeviceFull or kStopped; success otherwise.
  const Status& why() const { return m_why; }
  // The list is on the device (`placed`) or its placing failed, its old copy removed
  // (`oldCopyGone`) or not: its room goes back to the plan.
  void Done(bool placed, bool oldCopyGone);

 private:
  friend class DeviceRoomPlan;
  std::shared_ptr<DeviceRoomPlan> m_plan;
  int m_index = -1;
  Way m_way = Way::kRefused;
  Status m_why;
};

}  // namespace tavrel
