#include "stop_signals.h"

#include <pthread.h>

namespace tavrel::cli {

StopSignals::StopSignals() {
  sigemptyset(&m_set);
  sigaddset(&m_set, SIGINT);
  sigaddset(&m_set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
  m_waiter = std::thread([this] { Wait(); });
}

StopSignals::~StopSignals() {
  m_closing = true;
  pthread_kill(m_waiter.native_handle(), SIGTERM);  // wakes the wait; not taken as a stop
  m_waiter.join();
  pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

int StopSignals::ExitStatus(int status) const {
  const int received = signal();
  return received == 0 ? status : 128 + received;
}

void StopSignals::Wait() {
  for (;;) {
    int received = 0;
    if (sigwait(&m_set, &received) != 0) continue;
    if (m_closing) return;
    if (m_signal.load() != 0) {
      // Asked twice: the user does not want to wait for the jobs to clean up.
      ::signal(received, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &m_set, nullptr);
      raise(received);
    }
    m_signal = received;
    m_source.request_stop();
  }
}

}  // namespace tavrel::cli
