#include "stop_signals.h"

#include <pthread.h>

namespace tavrel::cli {

namespace {

// A signal the command was started with ignored (a background job of a script) stays ignored.
bool StartedIgnored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

StopSignals::StopSignals() {
  m_ignoreInt = StartedIgnored(SIGINT);
  m_ignoreTerm = StartedIgnored(SIGTERM);
  sigemptyset(&m_set);
  sigaddset(&m_set, SIGINT);
  sigaddset(&m_set, SIGTERM);
  // The terminal or session going away ends the run as cleanly as Ctrl-C does.
  m_ignoreHup = StartedIgnored(SIGHUP);
  sigaddset(&m_set, SIGHUP);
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
    if ((received == SIGINT && m_ignoreInt) || (received == SIGTERM && m_ignoreTerm) ||
        (received == SIGHUP && m_ignoreHup)) {
      continue;
    }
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
