// The main window's service-information worker and its owner. The worker fetches the service
// line and hands it to the window if the window still exists; the owner stops it when the window
// goes, so that leaving the program never waits for the web service.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace tavrel::gui {

class CTavrelDlg;
class ServiceInfoChannel;

// Fetches the line from `server` ("address:port") and delivers it through `channel`. Runs on its
// own thread; a stop request ends its network wait at once.
void ServiceInfoThread(std::string server, std::stop_token stop,
                       std::shared_ptr<ServiceInfoChannel> channel);

class ServiceInfoWorker {
 public:
  // Starts the worker for `dialog`, which must outlive this object.
  ServiceInfoWorker(CTavrelDlg* dialog, std::string server);
  // Detaches the window, stops the worker and waits a moment for it; a worker still stuck in
  // name resolution is left to finish alone (it touches nothing that goes away).
  ~ServiceInfoWorker();
  ServiceInfoWorker(const ServiceInfoWorker&) = delete;
  ServiceInfoWorker& operator=(const ServiceInfoWorker&) = delete;

 private:
  struct Done;
  std::shared_ptr<ServiceInfoChannel> m_channel;
  std::shared_ptr<Done> m_done;
  std::stop_source m_stop;
  std::thread m_thread;
};

}  // namespace tavrel::gui
