// Loading a car record with four 2 MiB photos and writing its upload request (the JSON
// document inside the SOAP envelope), as an upload does it, and the same through the plain
// path (photo texts, then the document, then the envelope) for comparison: throughput in MB/s
// of photo data, and the peak memory the work costs beyond what was allocated before it,
// relative to the size of the request.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "config/device_layout.h"
#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "sample_device.h"
#include "service/soap_envelope.h"
#include "upload/record_upload.h"
#include "upload/upload_request.h"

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

// Runs `build` (answering the request's size) per iteration and reports throughput and memory.
template <class Build>
void Measure(benchmark::State& state, Build&& build) {
  double worstRatio = 0;
  std::size_t requestBytes = 0;
  for (auto _ : state) {
    const long long before = g_current.load();
    g_peak.store(before);
    requestBytes = build();
    const long long extra = g_peak.load() - before;
    worstRatio = std::max(worstRatio, static_cast<double>(extra) / requestBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 4 * kPhotoBytes));
  state.counters["request_MiB"] = requestBytes / (1024.0 * 1024.0);
  state.counters["peak_extra_x_request"] = worstRatio;
}

void BM_WriteCarUploadRequest(benchmark::State& state) {
  Device device;
  const tavrel::DeviceLayout layout = tavrel::MakeDeviceLayout(device.root + "device/");
  const std::string checkpoint = tavrel::ReadDeviceCheckpointId(layout);
  const tavrel::ServiceOperation& operation =
      *tavrel::FindServiceOperation(tavrel::FactsOf(tavrel::RecordKind::Car).operation);
  tavrel::UploadRequestWriter writer;  // kept from record to record, as an upload run does
  Measure(state, [&] {
    tavrel::LoadedRecord<tavrel::CarRecord> loaded;
    if (!tavrel::LoadRecord(layout, device.id, checkpoint, &loaded).ok() ||
        !writer.Write(operation, checkpoint, "860000000000001", &loaded).ok()) {
      state.SkipWithError("the record could not be written");
    }
    benchmark::DoNotOptimize(writer.envelope().data());
    return writer.envelope().size();
  });
}
BENCHMARK(BM_WriteCarUploadRequest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainCarDocumentAndEnvelope(benchmark::State& state) {
  Device device;
  const tavrel::DeviceLayout layout = tavrel::MakeDeviceLayout(device.root + "device/");
  const tavrel::ServiceOperation& operation =
      *tavrel::FindServiceOperation(tavrel::FactsOf(tavrel::RecordKind::Car).operation);
  Measure(state, [&] {
    std::string document;
    if (!tavrel::BuildRecordDocument(layout, tavrel::RecordKind::Car, device.id, &document).ok()) {
      state.SkipWithError("the record could not be read");
    }
    const std::string request =
        tavrel::BuildSoapRequest(operation, {"320100000001", "860000000000001", document});
    benchmark::DoNotOptimize(request.data());
    return request.size();
  });
}
BENCHMARK(BM_PlainCarDocumentAndEnvelope)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
