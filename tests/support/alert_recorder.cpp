/*
 * Keeps a lambda installed as the alert hook for the object's lifetime and copies its catch out
 * under a lock.
 */
#include "support/alert_recorder.h"

#include "util/alert.h"

namespace tavrel::test {

AlertRecorder::AlertRecorder() {
  SetAlertHook([this](const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alerts.push_back({text, caption});
  });
}

// The lambda holds `this`, so it must be unhooked before the members go.
AlertRecorder::~AlertRecorder() { SetAlertHook(nullptr); }

std::vector<RecordedAlert> AlertRecorder::alerts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_alerts;
}

}  // namespace tavrel::test
