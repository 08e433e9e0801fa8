// Whether a fetched blacklist is a whole SQLite database, told from its header and its size
// alone: a proxy's login page sent with status 200, or a database cut short by a closed
// connection, must never replace the device's copy.
#pragma once

namespace tavrel {

// True when the open regular file `fd` starts with the SQLite header ("SQLite format 3\0", a
// valid page size) and its size is what the header's page count gives; where that count is
// not valid, a whole, non-zero number of pages. Reads with pread: the position is kept.
bool IsWholeDatabase(int fd);

}  // namespace tavrel
