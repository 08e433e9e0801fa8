// Shared by the fuzz targets: a failed check aborts, so libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/text.h"

#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace tavrel::fuzz {

inline bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (DecodeNextUtf8(text, &i) == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

// A folder of this process for files the targets must put on disk: tmpfs when there is one,
// since the INI writer syncs every file it writes.
const std::string& ScratchDir();

void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace tavrel::fuzz
