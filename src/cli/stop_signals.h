// SIGINT, SIGTERM and SIGHUP as a stop request for a command's jobs, so that an interrupted command
// stops its jobs, lets them clean up, and ends with the usual status for that signal.
#pragma once

#include <signal.h>

#include <atomic>
#include <stop_token>
#include <thread>

namespace tavrel::cli {

class StopSignals {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP for the calling thread and every thread started after it, and
  // starts the one thread that waits for them. Construct it on the main thread before any
  // other thread starts, or a signal may go to a thread that does not block it.
  StopSignals();
  // Ends the waiting thread and restores the signal mask of the calling thread.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Requested at the first of them (one the command was started with ignored stays ignored).
  // A second one ends the process at once.
  std::stop_token token() const { return m_source.get_token(); }
  // The signal that asked to stop; 0 while none has come.
  int signal() const { return m_signal.load(); }
  // `status` when no signal came, else 128 + the signal (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
  int ExitStatus(int status) const;

 private:
  void Wait();

  sigset_t m_set{};
  sigset_t m_previous{};
  std::stop_source m_source;
  std::atomic<int> m_signal{0};
  std::atomic<bool> m_closing{false};
  bool m_ignoreInt = false;
  bool m_ignoreTerm = false;
  bool m_ignoreHup = false;
  std::thread m_waiter;
};

}  // namespace tavrel::cli
