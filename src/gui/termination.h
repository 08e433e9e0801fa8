// The requests to end the program that come as signals (SIGTERM at logout or from `kill`, SIGINT
// from a terminal, SIGHUP when the terminal goes), turned into a Qt signal on the UI thread so
// that the windows can stop their jobs and close in order.
#pragma once

#include <signal.h>

#include <QObject>

#include <memory>

#include "util/unique_fd.h"

class QSocketNotifier;

namespace tavrel::gui {

class Termination : public QObject {
  Q_OBJECT
 public:
  // Blocks SIGTERM, SIGINT and SIGHUP for the calling thread and every thread started after it,
  // so that they only arrive through a signalfd. Construct it on the main thread before any other
  // thread starts: before QApplication, whose platform plugin starts threads of its own. Without
  // a signalfd the signals are left alone and keep their default action.
  explicit Termination(QObject* parent = nullptr);
  // Restores the calling thread's signal mask; a signal not yet read is dropped.
  ~Termination() override;
  Termination(const Termination&) = delete;
  Termination& operator=(const Termination&) = delete;

  // Starts emitting requested(); needs the application object. False without a signalfd.
  bool Listen();

  // The signal of the first request; 0 while none has come.
  int receivedSignal() const { return m_signal; }

 signals:
  // A termination signal came. Emitted on the thread that called Listen(), once per signal.
  void requested(int signal);

 private:
  void ReadSignals();

  sigset_t m_set{};
  sigset_t m_previous{};
  UniqueFd m_fd;
  std::unique_ptr<QSocketNotifier> m_notifier;
  int m_signal = 0;
};

}  // namespace tavrel::gui
