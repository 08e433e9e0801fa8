/*
 * Turns termination signals into a Qt signal: the constructor blocks them and opens a signalfd,
 * Listen() watches it with a notifier, and ReadSignals drains it and emits.
 */
#include "termination.h"

#include <pthread.h>
#include <sys/signalfd.h>

#include <QSocketNotifier>

namespace tavrel::gui {

Termination::Termination(QObject* parent) : QObject(parent) {
  sigemptyset(&m_set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&m_set, s);
  pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
  m_fd.Reset(::signalfd(-1, &m_set, SFD_NONBLOCK | SFD_CLOEXEC));
  // Without the descriptor nothing would read the blocked signals, so the old mask returns.
  if (!m_fd) pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

Termination::~Termination() {
  // With the notifier gone, the ReadSignals below drains without emitting.
  m_notifier.reset();
  if (m_fd) {
    ReadSignals();  // a pending one would otherwise strike once unblocked
    m_fd.Reset();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
}

bool Termination::Listen() {
  if (!m_fd) return false;
  if (!m_notifier) {
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &Termination::ReadSignals);
  }
  return true;
}

void Termination::ReadSignals() {
  signalfd_siginfo info{};
  // The descriptor is non-blocking, so the loop ends once nothing is pending.
  while (::read(m_fd.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int received = static_cast<int>(info.ssi_signo);
    if (m_signal == 0) m_signal = received;
    if (m_notifier) emit requested(received);
  }
}

}  // namespace tavrel::gui
