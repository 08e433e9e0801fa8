/*
 * Turns a request for a blacklist file into a Reply that says which file to send and how to
 * misbehave while sending it; the bytes themselves are sent elsewhere. Answer decodes the path,
 * checks folder, day and name in turn, and then applies the options. The mutex covers only the
 * creation of list files, since the options are not changed after construction.
 */
#include "download_service.h"

#include <filesystem>
#include <fstream>

#include "list_image.h"

namespace tavrel::sim {

namespace {

const std::set<std::string>& Lists() {
  static const std::set<std::string> lists = {"Escapee",     "Suspect", "BDQCar",   "SuspectCar",
                                              "Investigate", "Drug",    "Petition", "Important"};
  return lists;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Reply NotFound() {
  Reply reply;
  reply.status = 404;
  reply.body = "not found\n";
  return reply;
}

}  // namespace

// Writes to decoded only on success. "%E9" becomes the byte 14 * 16 + 9 = 233, "%E" at the end of
// the text fails, and "+" stays as it is.
bool PercentDecode(const std::string& text, std::string* decoded) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
      return false;
    }
    out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
    i += 2;
  }
  *decoded = out;
  return true;
}

bool DownloadService::IsPublishedList(const std::string& name) { return Lists().count(name) > 0; }

DownloadService::DownloadService(DownloadServiceOptions options) : m_options(std::move(options)) {}

// The lock spans both the check and the writing, so a concurrent request cannot pick up a
// half-written file. An existing file is served as it stands. For "Drug" the size argument is
// 65536 + 4 * 1000 = 69536.
std::string DownloadService::ListFile(const std::string& name) {
  const std::string dir = m_options.dataDir + "/blacklists/";
  const std::string path = dir + name + ".txt";
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(dir);
    std::ofstream(path, std::ios::binary)
        << MakeListImage(64 * 1024 + name.size() * 1000,
                         static_cast<unsigned>(std::hash<std::string>()(name)));
  }
  return path;
}

Reply DownloadService::Answer(const Request& request) {
  if (request.method != "GET") return NotFound();
  std::string path;
  // The query is cut off before decoding, so an encoded question mark remains part of the path.
  if (!PercentDecode(request.target.substr(0, request.target.find('?')), &path)) return NotFound();

  // /<prefix><day>/黑名单/<Name>.txt
  const std::string folder = "/黑名单/";
  const std::size_t folderAt = path.rfind(folder);
  // Nine bytes are the leading slash and the eight day digits. In "/20261215/黑名单/Drug.txt"
  // folderAt is 9 and the day starts at 1; a longer prefix only moves both.
  if (folderAt == std::string::npos || folderAt < 9) return NotFound();
  const std::string day = path.substr(folderAt - 8, 8);
  for (char c : day) {
    if (c < '0' || c > '9') return NotFound();
  }
  if (!m_options.day.empty() && day != m_options.day) return NotFound();
  std::string file = path.substr(folderAt + folder.size());
  if (file.size() < 5 || file.substr(file.size() - 4) != ".txt") return NotFound();
  const std::string name = file.substr(0, file.size() - 4);
  // ListFile creates what it does not find, so only published names may get past this point.
  if (!IsPublishedList(name) || m_options.missing.count(name)) return NotFound();

  Reply reply;
  reply.contentType = "application/octet-stream";
  reply.bodyFile = ListFile(name);
  if (m_options.stalled.count(name)) reply.mode = Reply::Mode::kStall;
  if (auto it = m_options.slow.find(name); it != m_options.slow.end()) {
    reply.bytesPerSecond = it->second;
  }
  // Comes after the stall check, so a list in both sets is cut short instead of stalled. A slow
  // rate still applies to a cut list.
  if (auto it = m_options.cutAfter.find(name); it != m_options.cutAfter.end()) {
    reply.mode = Reply::Mode::kCutShort;
    reply.cutAfterBytes = it->second;
  }
  return reply;
}

}  // namespace tavrel::sim
