/*
 * Keeps a download flag and byte counts for each list and shows the downloading ones side by side
 * on one line. The setters only store; Draw and Clear write, sharing m_shown so that Clear erases
 * only after a draw.
 */
#include "list_progress_line.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace tavrel::cli {

namespace {

bool Known(int index) { return index >= 0 && index < static_cast<int>(kBlacklists.size()); }

}  // namespace

void ListProgressLine::SetState(int index, BlacklistProgress code) {
  if (!Known(index)) return;
  m_downloading[static_cast<std::size_t>(index)] = code == BlacklistProgress::kDownloading;
}

void ListProgressLine::SetBytes(int index, std::int64_t received, std::int64_t total) {
  if (!Known(index)) return;
  m_received[static_cast<std::size_t>(index)] = received;
  m_total[static_cast<std::size_t>(index)] = total;
}

void ListProgressLine::Draw(std::ostream& out) {
  if (!m_terminal) return;
  std::string line;
  for (std::size_t k = 0; k < kBlacklists.size(); ++k) {
    if (!m_downloading[k]) continue;
    char part[96];
    // Without a positive total the percentage is left out, which also rules out dividing by zero;
    // 1572864 of 3145728 bytes gives "1.5 MiB 50%".
    if (m_total[k] > 0) {
      std::snprintf(part, sizeof part, "%s %.1f MiB %d%%  ", kBlacklists[k].name,
                    m_received[k] / 1048576.0, static_cast<int>(100 * m_received[k] / m_total[k]));
    } else {
      std::snprintf(part, sizeof part, "%s %.1f MiB  ", kBlacklists[k].name,
                    m_received[k] / 1048576.0);
    }
    line += part;
  }
  if (line.empty()) return;
  // Erasing to the end of the line keeps a shorter text from leaving a tail of the longer one.
  out << "\r\033[K" << line << std::flush;
  m_shown = true;
}

void ListProgressLine::Clear(std::ostream& out) {
  if (!m_shown) return;
  out << "\r\033[K" << std::flush;
  m_shown = false;
}

}  // namespace tavrel::cli
