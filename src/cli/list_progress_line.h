// The bytes of the lists being fetched, drawn as one line on a terminal that is redrawn in place,
// for the commands that download blacklists.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

#include "download/blacklists.h"

namespace tavrel::cli {

// Not thread-safe: the command guards it with the lock its reports take.
class ListProgressLine {
 public:
  explicit ListProgressLine(bool terminal) : m_terminal(terminal) {}

  // List `index` entered `code`; only lists downloading are drawn.
  void SetState(int index, BlacklistProgress code);
  void SetBytes(int index, std::int64_t received, std::int64_t total);

  // Redraws the line on `out` when it is a terminal and a list is downloading.
  void Draw(std::ostream& out);
  // Takes the line away before a line of text is written.
  void Clear(std::ostream& out);

 private:
  bool m_terminal;
  bool m_shown = false;
  std::array<bool, kBlacklists.size()> m_downloading{};
  std::array<std::int64_t, kBlacklists.size()> m_received{};
  std::array<std::int64_t, kBlacklists.size()> m_total{};
};

}  // namespace tavrel::cli
