// Stand-ins for the day's blacklist databases: a SQLite header whose page size and page count
// agree with the file's size, then pages of arbitrary bytes. Tavrel never opens a list; it only
// checks that it is a whole database before it goes on the device.
#pragma once

#include <cstddef>
#include <string>

namespace tavrel::sim {

inline constexpr std::size_t kListPageBytes = 4096;

// At least `bytes` bytes (whole pages, at least one); the pages after the header are filled from
// `seed`, so that two seeds give two different lists.
std::string MakeListImage(std::size_t bytes, unsigned seed);

}  // namespace tavrel::sim
