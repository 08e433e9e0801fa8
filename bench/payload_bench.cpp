// Loading a car record with four 2 MiB photos and building its JSON document:
// throughput in MB/s of photo data, and the peak memory the work costs beyond what was
// allocated before it, relative to the size of the document.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "sample_device.h"
#include "upload/payload_json.h"

namespace {

std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void Track(long long delta) {
  const long long now = g_current.fetch_add(delta) + delta;
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  Track(static_cast<long long>(size));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  void* base = static_cast<char*>(p) - 16;
  Track(-static_cast<long long>(*static_cast<std::size_t*>(base)));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kPhotoBytes = 2 * 1024 * 1024;

struct Device {
  Device() {
    root = std::filesystem::temp_directory_path() / "tavrel-payload-bench/";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    tavrel::UseSettingsFile(root + "config.ini");
    tavrel::EnsureDefaultSettings();
    tavrel::sample::SampleOptions options;
    options.cars = 1;
    options.persons = options.articles = options.checkPersons = options.checkCars = 0;
    options.photoBytes = kPhotoBytes;
    tavrel::sample::MakeSampleDevice(root + "device/", options);
    id = "320100000001261215080001000001";
  }
  ~Device() { std::filesystem::remove_all(root); }
  std::string root, id;
};

void BM_LoadAndBuildCarDocument(benchmark::State& state) {
  Device device;
  const std::string deviceRoot = device.root + "device/";
  const tavrel::sample::DeviceLayout layout(deviceRoot);
  double worstRatio = 0;
  std::size_t documentBytes = 0;
  for (auto _ : state) {
    const long long before = g_current.load();
    g_peak.store(before);
    std::string json =
        tavrel::BuildCarJson(tavrel::LoadCarRecord(deviceRoot, layout.dezDb, device.id));
    const long long extra = g_peak.load() - before;
    documentBytes = json.size();
    worstRatio = std::max(worstRatio, static_cast<double>(extra) / json.size());
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 4 * kPhotoBytes));
  state.counters["doc_MiB"] = documentBytes / (1024.0 * 1024.0);
  state.counters["peak_extra_x_doc"] = worstRatio;
}
BENCHMARK(BM_LoadAndBuildCarDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
