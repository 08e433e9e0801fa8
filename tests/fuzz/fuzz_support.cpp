/*
 * Gives fuzz targets one scratch folder per process, created on first request, and a file writer
 * that aborts on a stream error.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrel::fuzz {

namespace {

// Removed at exit, so long runs leave nothing behind.
struct Scratch {
  std::string path;
  Scratch() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    if (!base) base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = std::string(base) + "/tavrel-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so path must be taken from pattern afterwards.
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    path = pattern + "/";
  }
  ~Scratch() {
    // Passing an error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  // Truncation keeps a longer previous input's tail out of this one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

}  // namespace tavrel::fuzz
