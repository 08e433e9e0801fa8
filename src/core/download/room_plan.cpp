#include "download/room_plan.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace tavrel {

namespace {

// A file takes whole blocks: a list of one byte more than a block takes two.
std::uint64_t BlockSize(int folder) {
  struct statvfs fs {};
  if (::fstatvfs(folder, &fs) != 0 || fs.f_frsize == 0) return 1;
  return fs.f_frsize;
}

std::uint64_t RoundUp(std::uint64_t size, std::uint64_t block) {
  const std::uint64_t rest = size % block;
  return rest == 0 || size > std::numeric_limits<std::uint64_t>::max() - block
             ? size
             : size + (block - rest);
}

Status Refusal(std::uint64_t needed, std::uint64_t room) {
  return Status(StatusCode::kDeviceFull)
      .WithNumber(static_cast<std::int64_t>(
          std::min<std::uint64_t>(needed, std::numeric_limits<std::int64_t>::max())))
      .WithLimit(static_cast<std::int64_t>(
          std::min<std::uint64_t>(room, std::numeric_limits<std::int64_t>::max())));
}

}  // namespace

std::uint64_t InPlaceMargin(std::uint64_t need) { return need / 128 + 16 * 1024; }

std::shared_ptr<DeviceRoomPlan> DeviceRoomPlan::Make(FreeSpaceFunction freeSpace) {
  return std::shared_ptr<DeviceRoomPlan>(new DeviceRoomPlan(std::move(freeSpace)));
}

void DeviceRoomPlan::Expect(int index) {
  MutexLock lock(&m_mutex);
  m_members.try_emplace(index);
}

void DeviceRoomPlan::Leave(int index) {
  MutexLock lock(&m_mutex);
  const auto member = m_members.find(index);
  // A list that holds room gives it back through its grant.
  if (member == m_members.end() || member->second.stage == Stage::kBeside ||
      member->second.stage == Stage::kInPlace) {
    return;
  }
  m_members.erase(member);
  m_changed.notify_all();
}

std::uint64_t DeviceRoomPlan::Available() const {
  const std::uint64_t taken =
      m_reserved + (m_members.count(kRecordUploads) ? kRecordUploadsRoom : 0);
  return *m_free > taken ? *m_free - taken : 0;
}

// Whether a list other than `index` may still take room beside its old copy: one still fetching,
// or one on its way there.
bool DeviceRoomPlan::OthersBusy(int index) const {
  for (const auto& [other, member] : m_members) {
    if (other == index) continue;
    if (member.stage == Stage::kFetching || member.stage == Stage::kBeside) return true;
  }
  return false;
}

RoomGrant DeviceRoomPlan::Admit(int index, int folder, const std::string& file,
                                std::uint64_t size, std::stop_token stop) {
  RoomGrant grant;
  MutexLock lock(&m_mutex);
  if (!m_measured) {
    m_measured = true;
    m_free = m_freeSpace ? m_freeSpace(folder) : FreeBytes(folder);
    m_block = BlockSize(folder);
  }
  Member& member = m_members[index];
  member.stage = Stage::kWaiting;
  member.need = RoundUp(size, m_block);
  // Only a regular file with no other link gives its room back when it goes.
  member.oldCopy = MeasureRoom(folder, file, [](int) { return std::nullopt; }).oldCopy;
  // A list that waited for this one to come may now be the one whose turn it is.
  m_changed.notify_all();

  const auto admitted = [&](Stage stage, RoomGrant::Way way) {
    member.stage = stage;
    if (stage == Stage::kBeside) m_reserved += member.need;
    if (stage == Stage::kInPlace) m_inPlace = true;
    grant.m_plan = shared_from_this();
    grant.m_index = index;
    grant.m_way = way;
  };
  // Lists wait their turn by their number, so two waiting lists never both think it theirs.
  const auto firstWaiting = [this, index]() REQUIRES(m_mutex) {
    for (const auto& [other, waiting] : m_members) {
      if (waiting.stage == Stage::kWaiting) return other == index;
    }
    return false;
  };
  const bool decided = m_changed.wait(m_mutex, stop, [&]() REQUIRES(m_mutex) {
    if (m_inPlace) return false;
    if (!m_free || member.need <= Available()) {
      admitted(Stage::kBeside, RoomGrant::Way::kBeside);
      return true;
    }
    if (OthersBusy(index) || !firstWaiting()) return false;
    // Alone on the device now: what it says it has counts too, should anything else have
    // written there meanwhile.
    if (const std::optional<std::uint64_t> measured =
            m_freeSpace ? m_freeSpace(folder) : FreeBytes(folder)) {
      m_free = std::min(*m_free, *measured);
    }
    if (member.need <= Available()) {
      admitted(Stage::kBeside, RoomGrant::Way::kBeside);
    } else if (member.need + InPlaceMargin(member.need) <= Available() + member.oldCopy) {
      admitted(Stage::kInPlace, RoomGrant::Way::kInPlace);
    } else {
      grant.m_why = Refusal(member.need + InPlaceMargin(member.need), Available() + member.oldCopy);
      m_members.erase(index);
      m_changed.notify_all();
    }
    return true;
  });
  if (!decided) {
    grant.m_why = Status(StatusCode::kStopped);
    m_members.erase(index);
    m_changed.notify_all();
  }
  return grant;
}

void DeviceRoomPlan::Finish(int index, bool placed, bool oldCopyGone) {
  MutexLock lock(&m_mutex);
  const auto found = m_members.find(index);
  if (found == m_members.end()) return;
  const Member member = found->second;
  m_members.erase(found);
  if (member.stage == Stage::kBeside) m_reserved -= member.need;
  if (member.stage == Stage::kInPlace) m_inPlace = false;
  if (m_free && (member.stage == Stage::kBeside || member.stage == Stage::kInPlace)) {
    // The new copy holds its blocks once it is there; the old one's are free once it is gone.
    const std::uint64_t freed = *m_free + (oldCopyGone ? member.oldCopy : 0);
    *m_free = !placed ? freed : freed > member.need ? freed - member.need : 0;
  }
  m_changed.notify_all();
}

RoomGrant::RoomGrant(RoomGrant&& other) noexcept
    : m_plan(std::move(other.m_plan)), m_index(other.m_index), m_way(other.m_way),
      m_why(std::move(other.m_why)) {
  other.m_plan.reset();
}

void RoomGrant::Done(bool placed, bool oldCopyGone) {
  if (const std::shared_ptr<DeviceRoomPlan> plan = std::move(m_plan)) {
    plan->Finish(m_index, placed, oldCopyGone);
  }
  m_plan.reset();
}

}  // namespace tavrel
