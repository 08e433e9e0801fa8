// Stand-ins for the day's blacklist databases: real SQLite databases of a chosen size, one table
// of rows of bytes drawn from a seed. Tavrel never reads a list's rows; it only checks that a
// list is a whole database before it goes on the device.
#pragma once

#include <cstddef>
#include <string>

namespace tavrel::sim {

inline constexpr std::size_t kListPageBytes = 4096;

// A database of pages of kListPageBytes, at least `bytes` bytes and at most two pages more (at
// least two pages), as its file holds it; two seeds give two different lists. Empty only when
// SQLite fails (out of memory).
std::string MakeListImage(std::size_t bytes, unsigned seed);

}  // namespace tavrel::sim
