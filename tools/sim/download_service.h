// The simulated blacklist download server: GET /<prefix><day>/黑名单/<Name>.txt answers the
// list's file from DIR/blacklists/<Name>.txt; everything else is 404.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "http_server.h"

namespace tavrel::sim {

struct DownloadServiceOptions {
  std::string dataDir;
  std::string day;                 // only this day is published; empty: any day
  std::set<std::string> missing;   // lists answered with 404
  std::set<std::string> stalled;   // lists that never answer
  std::map<std::string, std::uint64_t> cutAfter;  // lists whose body stops early
  std::map<std::string, std::uint64_t> slow;      // lists sent at this many bytes per second
};

class DownloadService {
 public:
  explicit DownloadService(DownloadServiceOptions options);
  Reply Answer(const Request& request);

  // The eight list names the server publishes; a missing file is generated on first request.
  static bool IsPublishedList(const std::string& name);

 private:
  std::string ListFile(const std::string& name);

  DownloadServiceOptions m_options;
  std::mutex m_mutex;
};

// "%E9%BB%91" → bytes; false for a malformed escape.
bool PercentDecode(const std::string& text, std::string* decoded);

}  // namespace tavrel::sim
