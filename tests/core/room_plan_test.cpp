#include "download/room_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "download/device_room.h"
#include "download/list_temporary.h"
#include "support/temp_dir.h"
#include "util/unique_fd.h"

namespace tavrel {
namespace {

// While a sync's records are marked on the device, no list replaces its old copy in place, and
// the lists leave the databases room to grow; once the uploads end, the list goes.
TEST(DeviceRoomPlanTest, ListsWaitForTheRecordUploadsOfTheirDevice) {
  test::TempDir device;
  test::WriteFile(device.File("Escapee.db3"), std::string(100000, 'o'));
  const UniqueFd folder(::open(device.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  const struct {
    const char* what;
    std::uint64_t free;
    std::uint64_t size;
    RoomGrant::Way way;
  } cases[] = {
      // Fits beside only by eating into the databases' room: waits, then goes beside.
      {"beside", DeviceRoomPlan::kRecordUploadsRoom + 50000, 100000, RoomGrant::Way::kBeside},
      {"in place", 120000, 120000, RoomGrant::Way::kInPlace},
  };
  for (const auto& c : cases) {
    const auto plan = DeviceRoomPlan::Make([&c](int) { return c.free; });
    plan->Expect(DeviceRoomPlan::kRecordUploads);
    plan->Expect(0);
    auto admitted = std::async(std::launch::async, [&] {
      RoomGrant grant = plan->Admit(0, folder.get(), "Escapee.db3", c.size, {});
      const RoomGrant::Way way = grant.way();
      grant.Done(false, false);
      return way;
    });
    // It cannot be admitted while the uploads run, however long one waits.
    EXPECT_EQ(admitted.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << c.what;
    plan->Leave(DeviceRoomPlan::kRecordUploads);
    EXPECT_EQ(admitted.get(), c.way) << c.what;
  }
}

// An old copy gives back the blocks it holds, not its size: a sparse one next to nothing, so a
// list that would need its size does not go in its place.
TEST(DeviceRoomTest, AnOldCopyCountsTheBlocksItHolds) {
  test::TempDir device;
  test::WriteFile(device.File("Escapee.db3"), std::string(4096, 'o'));
  ASSERT_EQ(::truncate(device.File("Escapee.db3").c_str(), 4 << 20), 0);
  const UniqueFd folder(::open(device.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  const DeviceRoom room = MeasureRoom(folder.get(), "Escapee.db3", [](int) { return 0; });
  EXPECT_LT(room.oldCopy, std::uint64_t{64} << 10);
}

// A list going in place of its old copy takes the room the copy gave back at once, before
// another program writing to the device could: the blocks are held, the file still empty.
TEST(DeviceRoomTest, AListInPlaceTakesItsRoomAtOnce) {
  test::TempDir device;
  const UniqueFd folder(::open(device.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  ListTemporary copy = ListTemporary::Create(folder.get(), "Escapee", 0644);
  ASSERT_TRUE(copy.valid());
  ASSERT_TRUE(copy.Reserve(std::uint64_t{4} << 20));
  struct stat st {};
  ASSERT_EQ(::fstat(copy.fd(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{4} << 20);
  copy.Remove();
}

}  // namespace
}  // namespace tavrel
