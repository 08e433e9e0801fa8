/*
 * Writes the answer and service files into the data folder, creates the two services with that
 * folder in their options, and then starts an HTTP server in front of each. Uploads are read back
 * from the JSON files in the folder's "uploads" directory.
 */
#include "support/sim_fixture.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>

#include "config/settings.h"

namespace tavrel::test {

SimServers::SimServers(const std::vector<std::string>& answers, const std::string& serviceInfo,
                       sim::DownloadServiceOptions download, std::uint32_t answerDelayMs) {
  std::string answerText;
  // One answer per line: "a" and "b" become "a\nb\n".
  for (const auto& a : answers) answerText += a + "\n";
  WriteFile(m_data.File("answers.txt"), answerText);
  WriteFile(m_data.File("service-info.txt"), serviceInfo);
  sim::SoapServiceOptions soap;
  soap.dataDir = m_data.path();
  soap.answersFile = m_data.File("answers.txt");
  soap.serviceInfoFile = m_data.File("service-info.txt");
  soap.answerDelayMs = answerDelayMs;
  m_soap = std::make_unique<sim::SoapService>(soap);
  // Replaces whatever folder the caller's options named, so both services share m_data.
  download.dataDir = m_data.path();
  m_download = std::make_unique<sim::DownloadService>(download);
  // The handlers capture `this` and call through m_soap and m_download, so both services must
  // exist before their servers.
  m_soapServer = std::make_unique<sim::HttpServer>(
      "127.0.0.1", 0, [this](const sim::Request& r) { return m_soap->Answer(r); });
  m_downloadServer = std::make_unique<sim::HttpServer>(
      "127.0.0.1", 0, [this](const sim::Request& r) { return m_download->Answer(r); });
}

SimServers::~SimServers() {
  // The servers go before the services their handlers call.
  m_soapServer.reset();
  m_downloadServer.reset();
}

std::string SimServers::soapServer() const {
  return "127.0.0.1:" + std::to_string(m_soapServer->port());
}

std::vector<SimServers::Upload> SimServers::uploads() const {
  std::vector<std::string> files;
  const std::string dir = m_data.File("uploads");
  // Without the directory the result is an empty list, not an error.
  if (std::filesystem::exists(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      files.push_back(entry.path().string());
    }
  }
  // directory_iterator promises no order; sorting makes the result follow the file names.
  std::sort(files.begin(), files.end());
  std::vector<Upload> uploads;
  for (const auto& file : files) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string text = ReadFile(file), errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &v, &errors);
    // A field absent from the JSON comes back as an empty string.
    uploads.push_back({v["operation"].asString(), v["companyId"].asString(),
                       v["deviceId"].asString(), v["document"].asString(), v["answer"].asString()});
  }
  return uploads;
}

// The ports are asked of the running servers, since they are not fixed beforehand.
void SimServers::UseInSettings() const {
  SetUploadIp("127.0.0.1");
  SetUploadPort(std::to_string(m_soapServer->port()));
  SetDownloadIp("127.0.0.1");
  SetDownloadPort(std::to_string(m_downloadServer->port()));
}

}  // namespace tavrel::test
