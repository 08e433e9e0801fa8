// Whether a fetched blacklist is a whole SQLite database: a proxy's login page sent with status
// 200, a database cut short by a closed connection, or pages torn or zeroed on their way, must
// never replace the device's copy.
#pragma once

namespace tavrel {

// True when the open regular file `fd` starts with the SQLite header ("SQLite format 3\0", a
// valid page size), holds a whole number of pages (as many as the header says, where its page
// count is valid) and SQLite's own quick_check, reading every page, finds nothing wrong. Reads
// only: the file and its position are kept.
bool IsWholeDatabase(int fd);

// The two halves of IsWholeDatabase: the header and the size, read at once; and SQLite's look at
// every page, which takes a while for a large list.
bool HasWholeDatabaseSize(int fd);
bool PagesAreWhole(int fd);

// True when the open regular file `fd` starts with a SQLite header; its pages are not read.
bool HasDatabaseHeader(int fd);

}  // namespace tavrel
