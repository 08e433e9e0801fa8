// The simulator's two servers running in the test process on free ports, with a fresh data
// folder, and the settings pointed at them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "download_service.h"
#include "http_server.h"
#include "soap_service.h"
#include "support/temp_dir.h"

namespace tavrel::test {

class SimServers {
 public:
  // `answers`: the upload answers in call order; the service line comes from `serviceInfo`; each
  // upload's answer comes `answerDelayMs` after it is stored.
  explicit SimServers(const std::vector<std::string>& answers = {},
                      const std::string& serviceInfo = "  025-84420000\r\n",
                      sim::DownloadServiceOptions download = {}, std::uint32_t answerDelayMs = 0);
  ~SimServers();

  std::string soapServer() const;  // "127.0.0.1:<port>"
  std::uint16_t downloadPort() const { return m_downloadServer->port(); }
  const std::string& dataDir() const { return m_data.path(); }

  // The uploads received so far, as the simulator kept them (operation, companyId, deviceId,
  // document, answer).
  struct Upload {
    std::string operation, companyId, deviceId, document, answer;
  };
  std::vector<Upload> uploads() const;

  // Points [upload] and [download] of the current settings at these servers.
  void UseInSettings() const;

 private:
  TempDir m_data;
  std::unique_ptr<sim::SoapService> m_soap;
  std::unique_ptr<sim::DownloadService> m_download;
  std::unique_ptr<sim::HttpServer> m_soapServer;
  std::unique_ptr<sim::HttpServer> m_downloadServer;
};

}  // namespace tavrel::test
