// The download jobs of several lists of one device at once, each on a thread of its own, sharing
// one room plan for the device, so that they never take each other's room.
#pragma once

#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "download/download_job.h"

namespace tavrel {

class ListJobs {
 public:
  // Starts the jobs of the lists `indexes` for the device at `deviceRoot` (ending with '/');
  // `port` hears them all, from several threads at a time. A list whose thread cannot be started
  // runs here, on the calling thread, in its turn.
  ListJobs(BlacklistJobPort& port, std::vector<int> indexes, const std::string& deviceRoot,
           std::stop_token stop, BlacklistJobOptions options = {});
  // Waits for every job to end.
  ~ListJobs() = default;
  ListJobs(const ListJobs&) = delete;
  ListJobs& operator=(const ListJobs&) = delete;

  // Waits for every job to end and answers each list's final code, in the order of `indexes`.
  std::vector<BlacklistProgress> Wait();

 private:
  std::vector<int> m_indexes;
  std::vector<BlacklistProgress> m_ends;
  std::vector<std::jthread> m_threads;  // last: joined before the results they write go
};

}  // namespace tavrel
