#include "download/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "util/text.h"

namespace tavrel {

namespace {

constexpr std::size_t kBufferBytes = 10240;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// One transfer's state. The local file is created at the first byte of a 200 answer's body
// (or after an empty 200 answer), never for any other status.
struct Transfer {
  CURL* curl = nullptr;
  std::string localPath;
  int fd = -1;
  bool refused = false;      // the final answer was not 200
  bool writeFailed = false;
  const HttpDownloadOptions* options = nullptr;

  ~Transfer() { CloseFile(); }

  bool OpenFile() {
    fd = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0;
  }
  bool CloseFile() {
    if (fd < 0) return true;
    const bool ok = ::close(fd) == 0;
    fd = -1;
    return ok;
  }
  long Status() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t->fd < 0) {
    if (t->Status() != 200) {
      t->refused = true;
      return 0;
    }
    if (!t->OpenFile()) {
      t->writeFailed = true;
      return 0;
    }
  }
  if (!WriteAll(t->fd, data, bytes)) {
    t->writeFailed = true;
    return 0;
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options->progress && t->fd >= 0) {
    t->options->progress(static_cast<std::int64_t>(now),
                         total > 0 ? static_cast<std::int64_t>(total) : -1);
  }
  return 0;
}

// One attempt; `connectFailed` tells whether it failed before a connection was made.
bool Attempt(const std::string& url, Transfer* t, bool* connectFailed) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  t->curl = curl.get();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Tavrel");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, t->options->connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, t->options->stallTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kBufferBytes));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);

  const CURLcode result = curl_easy_perform(c);
  *connectFailed = result == CURLE_COULDNT_CONNECT ||
                   (result == CURLE_OPERATION_TIMEDOUT && t->Status() == 0 && t->fd < 0);
  bool ok = result == CURLE_OK && !t->refused && !t->writeFailed && t->Status() == 200;
  if (ok && t->fd < 0) ok = t->OpenFile();  // an empty 200 body still gives a file
  if (!t->CloseFile()) ok = false;
  t->curl = nullptr;
  return ok;
}

}  // namespace

std::string EncodeUrlForWire(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    if (c >= 0x80 || c == ' ') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool HttpDownloadFile(std::string url, std::string localPath, const HttpDownloadOptions& options) {
  url = Trim(url);
  localPath = Trim(localPath);
  if (url.empty() || localPath.empty()) return false;
  const std::string wireUrl = EncodeUrlForWire(url);
  // A connection that cannot be made is tried once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Transfer transfer;
    transfer.localPath = localPath;
    transfer.options = &options;
    bool connectFailed = false;
    if (Attempt(wireUrl, &transfer, &connectFailed)) return true;
    if (!connectFailed) return false;
  }
  return false;
}

}  // namespace tavrel
