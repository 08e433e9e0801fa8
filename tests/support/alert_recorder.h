// Records the alerts shown through the core's hook while it is alive.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tavrel::test {

struct RecordedAlert {
  std::string text, caption;
  bool operator==(const RecordedAlert&) const = default;
};

class AlertRecorder {
 public:
  AlertRecorder();
  ~AlertRecorder();
  std::vector<RecordedAlert> alerts() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<RecordedAlert> m_alerts;
};

}  // namespace tavrel::test
