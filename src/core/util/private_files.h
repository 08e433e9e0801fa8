// Files that name people and records (the upload journal, the local blacklists) are the user's
// alone: folders 0700, files 0600, whatever the umask, which only ever takes bits away.
#pragma once

#include <sys/types.h>

#include <string>

namespace tavrel {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Like `mkdir -p`: every folder made is 0700. Existing folders are left as they are; failures
// show up at first use.
void MakeFoldersForOwner(const std::string& folder);

// The same, and `folder` itself, when it already exists and is this user's, loses what an
// earlier version or umask gave group and others.
void MakePrivateFolder(const std::string& folder);

// Gives an open file or folder of this user's exactly `mode` (0600 or 0700) when it differs.
// Someone else's file is left alone: it is not ours to change.
void KeepPrivate(int fd, mode_t mode);

}  // namespace tavrel
