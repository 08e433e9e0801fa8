#include "service_info_worker.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "main_window.h"
#include "service/service_calls.h"
#include "ui_thread.h"

namespace tavrel::gui {

// Lets the worker reach the window only while it exists. The window detaches itself when it
// goes; an answer that arrives later is dropped.
class ServiceInfoChannel {
 public:
  explicit ServiceInfoChannel(CTavrelDlg* dialog) : m_dialog(dialog) {}

  void Deliver(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dialog) return;
    // Posted while the window cannot go away; Qt drops it if the window is deleted first.
    QMetaObject::invokeMethod(
        m_dialog,
        CrossThreadCall([dialog = m_dialog, text] { if (dialog) dialog->OnServiceInfo(text); }),
        Qt::QueuedConnection);
  }

  void Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialog = nullptr;
  }

 private:
  std::mutex m_mutex;
  QPointer<CTavrelDlg> m_dialog;
};

struct ServiceInfoWorker::Done {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};

void ServiceInfoThread(std::string server, std::stop_token stop,
                       std::shared_ptr<ServiceInfoChannel> channel) {
  const std::string text = FetchServiceInfo(server, std::move(stop));
  channel->Deliver(text);
}

ServiceInfoWorker::ServiceInfoWorker(CTavrelDlg* dialog, std::string server)
    : m_channel(std::make_shared<ServiceInfoChannel>(dialog)), m_done(std::make_shared<Done>()) {
  m_thread = std::thread([server = std::move(server), stop = m_stop.get_token(),
                          channel = m_channel, done = m_done]() mutable {
    ServiceInfoThread(std::move(server), std::move(stop), std::move(channel));
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
}

ServiceInfoWorker::~ServiceInfoWorker() {
  m_channel->Detach();
  m_stop.request_stop();
  std::unique_lock<std::mutex> lock(m_done->mutex);
  const bool finished =
      m_done->changed.wait_for(lock, std::chrono::seconds(1), [this] { return m_done->done; });
  lock.unlock();
  if (finished) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
}

}  // namespace tavrel::gui
