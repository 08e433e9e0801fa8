// The files a download job writes for one list before the list is in place: the fetched body in
// the local folder and the copy beside the device file. Each has a name of its own that says
// which list it belongs to, "<Name>.db3.XXXXXX.part", and is held by an exclusive flock for as
// long as its job runs, so runs of the same list never share a file, and a run that finds one
// nobody holds knows it was left by a run that died. Everything works relative to an open
// folder, so a folder swapped for a link meanwhile never redirects a write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <stop_token>
#include <string>

#include "util/unique_fd.h"

namespace tavrel {

class ListTemporary {
 public:
  ListTemporary() = default;
  // Creates a new, empty, locked temporary of list `name` in the open folder `folder` (which
  // the temporary keeps a descriptor of), with `mode` less the umask. Invalid when the folder
  // is not writable; error() then says why.
  static ListTemporary Create(int folder, const std::string& name, mode_t mode);

  // Removes the file unless it was renamed into place.
  ~ListTemporary() { Remove(); }
  ListTemporary(ListTemporary&&) noexcept = default;
  ListTemporary& operator=(ListTemporary&& other) noexcept;
  ListTemporary(const ListTemporary&) = delete;
  ListTemporary& operator=(const ListTemporary&) = delete;

  bool valid() const { return m_fd.valid(); }
  int fd() const { return m_fd.get(); }
  // The errno of the last call that failed (Create, CopyFrom, RenameOver); 0 when none did or
  // CopyFrom only stopped.
  int error() const { return m_error; }

  // Fills the (empty) file with all of `from`, read from its start, by the kernel's copy where
  // the two file systems allow it, and flushes it to the medium. False on a failure or when
  // `stop` is requested before the end.
  bool CopyFrom(int from, std::stop_token stop);

  // Takes the room for `bytes` on the medium now, the file's size unchanged. True as well on a
  // file system that cannot set room aside: the copy then takes it as it goes.
  bool Reserve(std::uint64_t bytes);

  // Renames the file over `target`, a name in the same folder, and makes the rename durable;
  // the file is then no longer a temporary. False (the file stays a temporary) when the rename
  // fails.
  bool RenameOver(const std::string& target);

  // Deletes the file now (a no-op after RenameOver or on an invalid object).
  void Remove();

 private:
  UniqueFd m_folder;
  std::string m_name;
  UniqueFd m_fd;
  int m_error = 0;

  bool Failed(int error) {
    m_error = error;
    return false;
  }
};

// Deletes the temporaries of list `name` in the open folder `folder` that no running job holds:
// those of runs that were killed, and "<Name>.db3.part" that earlier versions left beside the
// device file. Answers nothing: a file that cannot be removed now is tried again by the next run.
void RemoveStaleTemporaries(int folder, const std::string& name);

}  // namespace tavrel
