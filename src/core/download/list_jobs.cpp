#include "download/list_jobs.h"

#include <system_error>
#include <utility>

#include "download/room_plan.h"

namespace tavrel {

ListJobs::ListJobs(BlacklistJobPort& port, std::vector<int> indexes, const std::string& deviceRoot,
                   std::stop_token stop, BlacklistJobOptions options)
    : m_indexes(std::move(indexes)), m_ends(m_indexes.size(), BlacklistProgress::kDownloadFailed) {
  if (!options.room) options.room = DeviceRoomPlan::Make(options.freeSpace);
  const std::shared_ptr<DeviceRoomPlan> plan = options.room;
  const auto run = [this, &port, deviceRoot, stop, options](std::size_t slot) {
    m_ends[slot] = BlacklistDownloadJob(port, m_indexes[slot], deviceRoot, stop, options);
  };
  m_threads.reserve(m_indexes.size());
  for (std::size_t slot = 0; slot < m_indexes.size(); ++slot) {
    // Expected before its thread runs: a list that is fetched first must not take the room of
    // one whose thread has not got going yet.
    plan->Expect(m_indexes[slot]);
    try {
      m_threads.emplace_back([run, slot] { run(slot); });
    } catch (const std::system_error&) {
      run(slot);  // no thread to spare: this list waits its turn
    }
  }
}

std::vector<BlacklistProgress> ListJobs::Wait() {
  for (std::jthread& thread : m_threads) {
    if (thread.joinable()) thread.join();
  }
  return m_ends;
}

}  // namespace tavrel
