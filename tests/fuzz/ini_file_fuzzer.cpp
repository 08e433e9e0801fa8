// Any settings file, then one write, then reads: the write must not crash or leak, every other
// section and key reads back as before, and the key written reads back as written.
//
// Input: section, key and value (each up to a backslash-newline, libFuzzer's usual split), then
// the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/ini_file.h"
#include "fuzz_support.h"
#include "util/text.h"

namespace tavrel {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Every section and key name the file could hold, read loosely (the reader decides which are
// real), plus a few that are not there.
std::vector<std::pair<std::string, std::string>> CandidateNames(const std::string& file) {
  std::set<std::string> sections = {"", "Server", "missing"};
  std::set<std::string> keys = {"", "IP", "missing"};
  std::size_t start = file.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (start <= file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(start, end - start);
    const std::string trimmed = Trim(line);
    if (trimmed.starts_with('[') && trimmed.find(']') != std::string::npos) {
      sections.insert(Trim(trimmed.substr(1, trimmed.find(']') - 1)));
    } else if (line.find('=') != std::string::npos) {
      keys.insert(Trim(line.substr(0, line.find('='))));
    }
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& s : sections) {
    for (const auto& k : keys) names.emplace_back(s, k);
  }
  return names;
}

// Would the value read back byte for byte? The reader drops blanks around a value and one pair
// of matching quotes.
bool ReadsBackAsIs(const std::string& value) {
  if (Trim(value) != value) return false;
  return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front());
}

}  // namespace
}  // namespace tavrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel;
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(40);
  const std::string key = input.ConsumeRandomLengthString(40);
  const std::string value = input.ConsumeRandomLengthString(80);
  const std::string file = input.ConsumeRemainingBytesAsString();

  const std::string path = fuzz::ScratchDir() + "config.ini";
  fuzz::WriteWholeFile(path, file);
  const auto names = CandidateNames(file);
  if (names.size() > 400) return 0;  // reading every pair would dominate the run
  std::vector<std::optional<std::string>> before;
  for (const auto& [s, k] : names) before.push_back(ReadIniValue(path, s, k));

  if (!WriteIniValue(path, section, key, value)) return 0;

  const std::optional<std::string> written = ReadIniValue(path, section, key);
  FUZZ_CHECK(written.has_value());
  if (ReadsBackAsIs(value)) FUZZ_CHECK(*written == value);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [s, k] = names[i];
    if (Lower(s) == Lower(Trim(section)) && Lower(k) == Lower(Trim(key))) continue;
    FUZZ_CHECK(ReadIniValue(path, s, k) == before[i]);
  }
  return 0;
}
