#include "download/download_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "config/date_text.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "download/database_image.h"
#include "download/device_room.h"
#include "download/list_temporary.h"
#include "download/room_plan.h"
#include "util/folder_beneath.h"
#include "util/private_files.h"

namespace tavrel {

namespace {

std::uint64_t FileBytes(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Whether the path from the device root still leads to the open folder: a device unplugged or
// a folder moved or swapped meanwhile gets nothing written, not even where the folder went.
bool StillInPlace(int folder, const std::string& root, const std::string& subfolder) {
  const UniqueFd again = OpenFolderBeneath(root, subfolder);
  struct stat held {}, found {};
  return again && ::fstat(folder, &held) == 0 && ::fstat(again.get(), &found) == 0 &&
         held.st_dev == found.st_dev && held.st_ino == found.st_ino;
}

Status DeviceWriteFailed(const std::string& path, int error) {
  return Status(StatusCode::kDeviceWriteFailed).WithPath(path).WithErrno(error != 0 ? error : EIO);
}

// What the list may take is the free space and the old copy it replaces.
Status DeviceFull(std::uint64_t needed, const DeviceRoom& room) {
  return Status(StatusCode::kDeviceFull)
      .WithNumber(static_cast<std::int64_t>(needed))
      .WithLimit(static_cast<std::int64_t>(room.Bound()));
}

// What became of a list on its way onto the device.
struct Placement {
  Status why;            // success: on the device
  bool damaged = false;  // SQLite found its pages not whole: it never went near the old copy
  bool oldCopyGone = false;
};

// SQLite's look at every page of the fetched list, on a thread of its own while the list is
// copied beside the old one: for a large list it costs as long as the copy, and the old copy is
// replaced only once it has passed.
class PageCheck {
 public:
  explicit PageCheck(int fetched) {
    try {
      m_thread = std::jthread([this, fetched] { m_whole = PagesAreWhole(fetched); });
    } catch (const std::system_error&) {
      m_whole = PagesAreWhole(fetched);  // no thread to spare: it goes first
    }
  }
  bool Whole() {
    if (m_thread.joinable()) m_thread.join();
    return m_whole;
  }

 private:
  bool m_whole = false;
  std::jthread m_thread;  // last: joined before what it writes goes
};

// Puts the fetched list in the open device folder the way the run's room plan granted: written
// beside the old copy and renamed over it, or in the old copy's place. `updating` is called once,
// when the old copy is about to be replaced (or the placing ends without it), never for a list
// found damaged.
Placement PlaceOnDevice(int fetched, int folder, const BlacklistPaths& paths,
                        const std::string& name, std::stop_token stop, const RoomGrant& grant,
                        const std::function<void()>& updating) {
  const auto failed = [&updating](Status why) {
    updating();
    return Placement{std::move(why)};
  };
  const std::string file = name + ".db3";
  if (grant.way() != RoomGrant::Way::kBeside) {
    // A list that is not whole says so, whatever room there is or is not for it; and nothing
    // goes before the list is known whole.
    if (!PagesAreWhole(fetched)) return {Status(StatusCode::kNotADatabase), true};
    if (grant.way() == RoomGrant::Way::kRefused) return failed(grant.why());
    updating();
    if (stop.stop_requested()) return {Status(StatusCode::kStopped)};
    // Made before the old copy goes: a device that cannot take even an empty file keeps it.
    ListTemporary copy = ListTemporary::Create(folder, name, 0644);
    if (!copy.valid()) return {DeviceWriteFailed(paths.deviceFolder, copy.error())};
    if (::unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT) {
      return {DeviceWriteFailed(paths.deviceFile, errno)};
    }
    // The old copy's room taken at once, before another program writing to the device can.
    if (!copy.Reserve(FileBytes(fetched))) {
      return {DeviceWriteFailed(paths.deviceFile, copy.error()), false, true};
    }
    // Stopping now would leave the device without the list.
    if (!copy.CopyFrom(fetched, {})) {
      return {DeviceWriteFailed(paths.deviceFile, copy.error()), false, true};
    }
    if (!copy.RenameOver(file)) return {DeviceWriteFailed(paths.deviceFile, copy.error()), false, true};
    return {{}, false, true};
  }
  // The device's copy gets the mode any new file of the user gets: the handheld reads it.
  ListTemporary copy = ListTemporary::Create(folder, name, 0644);
  if (!copy.valid()) return failed(DeviceWriteFailed(paths.deviceFolder, copy.error()));
  PageCheck check(fetched);
  const bool copied = copy.CopyFrom(fetched, stop);
  if (!check.Whole()) return {Status(StatusCode::kNotADatabase), true};
  if (stop.stop_requested()) return failed(Status(StatusCode::kStopped));
  if (!copied) return failed(DeviceWriteFailed(paths.deviceFile, copy.error()));
  updating();
  // The last moment a stop keeps the old copy.
  if (stop.stop_requested()) return {Status(StatusCode::kStopped)};
  if (!copy.RenameOver(file)) return {DeviceWriteFailed(paths.deviceFile, copy.error())};
  return {{}, false, true};
}

// Asks the run's room plan how the list goes on the device, then puts it there; the device is
// looked at again after the wait, which may have been long.
Placement PutOnDevice(DeviceRoomPlan& plan, int index, int fetched, int folder,
                      const std::string& deviceRoot, const BlacklistPaths& paths,
                      const std::string& name, std::stop_token stop,
                      const std::function<void()>& updating) {
  RoomGrant grant = plan.Admit(index, folder, name + ".db3", FileBytes(fetched), stop);
  if (grant.way() != RoomGrant::Way::kRefused &&
      !StillInPlace(folder, deviceRoot, paths.deviceSubfolder)) {
    updating();
    return {Status(StatusCode::kDeviceFolderGone).WithPath(paths.deviceFolder)};
  }
  Placement placed = PlaceOnDevice(fetched, folder, paths, name, stop, grant, updating);
  grant.Done(placed.why.ok(), placed.oldCopyGone);
  return placed;
}

// A list's place in its run's room plan, kept from its start until it asks for room or ends.
class PlanMembership {
 public:
  PlanMembership(std::shared_ptr<DeviceRoomPlan> plan, int index)
      : m_plan(std::move(plan)), m_index(index) {
    m_plan->Expect(index);
  }
  ~PlanMembership() { m_plan->Leave(m_index); }
  PlanMembership(const PlanMembership&) = delete;
  PlanMembership& operator=(const PlanMembership&) = delete;
  DeviceRoomPlan& plan() const { return *m_plan; }

 private:
  std::shared_ptr<DeviceRoomPlan> m_plan;
  int m_index;
};

Status LocalFolderUnusable(const std::string& folder, int error) {
  if (error == ENOENT) return Status(StatusCode::kFileMissing).WithPath(folder);
  return Status(StatusCode::kFileUnreadable).WithPath(folder).WithErrno(error);
}

// Bytes free on this PC's disk under `folder`; the most there can be when it does not say.
std::uint64_t LocalRoom(int folder) {
  const std::optional<std::uint64_t> free = FreeBytes(folder);
  return free.value_or(std::numeric_limits<std::uint64_t>::max());
}

// A failed fetch as this job sees it: a body over the bound did not fit on whichever of the
// device (`room`) and this PC's disk (`localFree`) set it.
Status FetchFailure(Status why, const std::optional<DeviceRoom>& room, std::uint64_t localFree,
                    std::uint64_t bound, const std::string& localFolder) {
  if (why.code() == StatusCode::kDownloadTooLarge) {
    // Its limit is the body's size as far as the fetch knew it.
    const auto needed = static_cast<std::uint64_t>(why.limit());
    if (room && room->Bound() == bound) return DeviceFull(needed, *room);
    if (localFree == bound) {
      return Status(StatusCode::kDownloadWriteFailed).WithPath(localFolder).WithErrno(ENOSPC);
    }
  }
  if (why.code() == StatusCode::kDownloadWriteFailed && why.path().empty()) {
    return std::move(why).WithPath(localFolder);
  }
  return why;
}

}  // namespace

BlacklistPaths MakeBlacklistPaths(int index, const std::string& deviceRoot, const std::string& day) {
  const std::string name = kBlacklists[static_cast<std::size_t>(index)].name;
  BlacklistPaths paths;
  paths.url = "http://" + GetDownloadIp() + ":" + GetDownloadPort() + "/" +
              GetBlacklistServerPath() + day + "/黑名单/" + name + ".txt";
  std::string folder = GetBlacklistDevicePath();
  // A folder setting written without its closing separator still names the folder.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  paths.deviceSubfolder = JoinDevicePath("", folder);
  paths.deviceFolder = folder.empty() ? std::string() : deviceRoot + paths.deviceSubfolder;
  paths.deviceFile = paths.deviceFolder + name + ".db3";
  paths.localFolder = GetLocalDownloadDir();
  return paths;
}

BlacklistProgress BlacklistDownloadJob(BlacklistJobPort& dialog, int index,
                                       const std::string& deviceRoot, std::stop_token stop,
                                       BlacklistJobOptions options) {
  const auto report = [&dialog, index](BlacklistProgress code) {
    dialog.OnBlacklistProgress(code, index);
    return code;
  };
  const auto fail = [&dialog, index, &report](BlacklistProgress code, const Status& why) {
    dialog.OnBlacklistFailed(index, why);
    return report(code);
  };
  report(BlacklistProgress::kDownloading);
  const PlanMembership membership(
      options.room ? options.room : DeviceRoomPlan::Make(options.freeSpace), index);
  const std::string name = kBlacklists[static_cast<std::size_t>(index)].name;
  const BlacklistPaths paths = MakeBlacklistPaths(index, deviceRoot, GetTodayText());
  MakePrivateFolder(paths.localFolder);
  const UniqueFd local(::open(paths.localFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int localError = local ? 0 : errno;
  // Opened once: a link swapped in on the way to it later cannot redirect a write. No folder
  // setting at all is no place for the lists (not the device's root).
  const UniqueFd device = paths.deviceFolder.empty()
                              ? UniqueFd()
                              : OpenFolderBeneath(deviceRoot, paths.deviceSubfolder);
  // What killed runs left, and the fixed-name local file of earlier versions.
  if (local) {
    ::unlinkat(local.get(), (name + ".db3").c_str(), 0);
    RemoveStaleTemporaries(local.get(), name);
  }
  if (device) RemoveStaleTemporaries(device.get(), name);

  // The lists name wanted persons: on this PC they are the user's alone.
  ListTemporary fetched =
      local ? ListTemporary::Create(local.get(), name, kPrivateFileMode) : ListTemporary();
  HttpDownloadOptions& fetch = options.fetch;
  fetch.stop = stop;
  std::optional<DeviceRoom> room;
  if (device) {
    room = MeasureRoom(device.get(), name + ".db3", options.freeSpace);
    fetch.maxBytes = room->Bound();
  }
  // The body lands on this PC's disk first, whatever the device can or cannot say.
  const std::uint64_t localFree =
      local ? LocalRoom(local.get()) : std::numeric_limits<std::uint64_t>::max();
  fetch.maxBytes = std::min(fetch.maxBytes, localFree);
  if (!fetch.progress) {
    fetch.progress = [&dialog, index](std::int64_t received, std::int64_t total) {
      dialog.OnTransferProgress(index, received, total);
    };
  }
  Status fetchFailure;
  if (!local) {
    fetchFailure = LocalFolderUnusable(paths.localFolder, localError);
  } else if (!fetched.valid()) {
    fetchFailure = Status(StatusCode::kDownloadWriteFailed)
                       .WithPath(paths.localFolder)
                       .WithErrno(fetched.error());
  } else if (Status why = HttpDownloadFile(paths.url, fetched.fd(), fetch); !why.ok()) {
    fetchFailure =
        FetchFailure(std::move(why), room, localFree, fetch.maxBytes, paths.localFolder);
  } else if (!HasWholeDatabaseSize(fetched.fd())) {
    fetchFailure = Status(StatusCode::kNotADatabase);
  }
  if (!fetchFailure.ok()) {
    fetched.Remove();
    return fail(BlacklistProgress::kDownloadFailed, fetchFailure);
  }
  bool updating = false;
  const auto reportUpdating = [&] {
    if (!std::exchange(updating, true)) report(BlacklistProgress::kUpdating);
  };
  Placement placed;
  if (device && StillInPlace(device.get(), deviceRoot, paths.deviceSubfolder)) {
    placed = PutOnDevice(membership.plan(), index, fetched.fd(), device.get(), deviceRoot, paths,
                         name, stop, reportUpdating);
  } else {
    reportUpdating();
    placed.why = Status(StatusCode::kDeviceFolderGone)
                     .WithPath(paths.deviceFolder.empty() ? deviceRoot : paths.deviceFolder);
  }
  if (placed.damaged) {
    fetched.Remove();
    return fail(BlacklistProgress::kDownloadFailed, placed.why);
  }
  report(BlacklistProgress::kCleaning);
  fetched.Remove();
  if (!placed.why.ok()) return fail(BlacklistProgress::kUpdateFailed, placed.why);
  return report(BlacklistProgress::kSucceeded);
}

}  // namespace tavrel
