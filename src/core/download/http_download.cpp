#include "download/http_download.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "util/file_reader.h"
#include "util/text.h"

namespace tavrel {

namespace {

// 256 KiB reads rather than 10 KiB ones: fewer calls and less processor time per list; the
// memory used still does not depend on the size of the list.
constexpr long kReceiveBufferBytes = 256 * 1024;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One attempt's state.
struct Transfer {
  CURL* curl = nullptr;
  int fd = -1;
  const HttpDownloadOptions* options = nullptr;
  std::uint64_t written = 0;
  std::uint64_t reported = 0;
  bool connected = false;  // a connection was made and a request went out on it
  bool refused = false;    // the final answer was not 200
  bool tooLarge = false;
  std::uint64_t oversizeBytes = 0;  // the size, as far as known, of a body too large
  int writeError = 0;     // errno of a failed write

  long Status() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // The body's length as announced, where it is the length of what gets written (a coded
  // body's length says nothing of the decoded one); 0 when there is none.
  std::uint64_t AnnouncedBytes() const {
    curl_header* coding = nullptr;
    if (curl_easy_header(curl, "Content-Encoding", 0, CURLH_HEADER, -1, &coding) == CURLHE_OK) {
      return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
  }

  // Whether `more` bytes fit in what the caller takes; the announced length is checked before
  // the first byte, so that a list too large is not fetched at all.
  bool Takes(std::size_t more) const {
    const std::uint64_t max = options->maxBytes;
    return (written > 0 || AnnouncedBytes() <= max) && more <= max - written;
  }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t->Status() != 200) {
    t->refused = true;
    return 0;
  }
  if (!t->Takes(bytes)) {
    t->tooLarge = true;
    t->oversizeBytes = std::max(t->AnnouncedBytes(), t->written + bytes);
    return 0;
  }
  if (!WriteFully(t->fd, std::string_view(data, bytes))) {
    t->writeError = errno != 0 ? errno : EIO;
    return 0;
  }
  t->written += bytes;
  return bytes;
}

int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options->progress && t->written > t->reported) {
    t->reported = t->written;
    t->options->progress(static_cast<std::int64_t>(t->written),
                         total > 0 ? static_cast<std::int64_t>(total) : -1);
  }
  return t->options->stop.stop_requested() ? 1 : 0;  // non-zero aborts the transfer
}

int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// Why an attempt that ended in `result` failed.
Status AttemptFailure(const std::string& url, const Transfer& t, CURLcode result) {
  if (t.writeError != 0) return Status(StatusCode::kDownloadWriteFailed).WithErrno(t.writeError);
  if (t.tooLarge) {
    return Status(StatusCode::kDownloadTooLarge)
        .WithNumber(static_cast<std::int64_t>(t.options->maxBytes))
        .WithLimit(static_cast<std::int64_t>(t.oversizeBytes));
  }
  if (t.refused || (result == CURLE_OK && t.Status() != 200)) {
    return Status(StatusCode::kHttpStatus).WithHttp(static_cast<int>(t.Status()));
  }
  switch (result) {
    case CURLE_OK: return Status(StatusCode::kDownloadEmpty);
    case CURLE_ABORTED_BY_CALLBACK: return Status(StatusCode::kStopped);
    case CURLE_PARTIAL_FILE: return Status(StatusCode::kDownloadShort);
    case CURLE_COULDNT_RESOLVE_HOST: return Status(StatusCode::kAddressUnresolved).WithHost(url);
    case CURLE_COULDNT_CONNECT: return Status(StatusCode::kNoConnection).WithHost(url);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Once a request went out, a bad address is the server's (a redirect), not the settings'.
      if (t.connected) return Status(StatusCode::kRedirectWithoutLocation);
      return Status(StatusCode::kNoServerAddress).WithHost(url);
    case CURLE_WEIRD_SERVER_REPLY: return Status(StatusCode::kBadStatusLine);
    case CURLE_TOO_MANY_REDIRECTS: return Status(StatusCode::kTooManyRedirects);
    case CURLE_OPERATION_TIMEDOUT:
      if (!t.connected) {
        return Status(StatusCode::kConnectTimedOut).WithHost(url).WithNumber(t.options->connectTimeoutMs);
      }
      return Status(StatusCode::kDownloadStalled).WithNumber(t.options->stallTimeoutSeconds);
    case CURLE_OUT_OF_MEMORY:
      // What libcurl says of an answer head it will not hold.
      return Status(t.connected ? StatusCode::kAnswerHeadTooLong : StatusCode::kNoMemory);
    default: return Status(StatusCode::kDownloadFailed).WithAnswer("CURLcode " + std::to_string(result));
  }
}

// One attempt; `retry` tells whether it failed before any connection was made.
Status Attempt(const std::string& url, Transfer* t, bool* retry) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  // An empty value removes the header libcurl would add.
  const std::unique_ptr<curl_slist, HeaderListDeleter> headers(
      curl_slist_append(nullptr, "Accept-Encoding:"));
  if (!curl || !headers) return Status(StatusCode::kNoMemory);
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
  // Compression is not offered: a small coded answer can unpack to far more than it announces.
  // A server or proxy may compress anyway, and what is stored is the list itself, decoded; but
  // libcurl decodes only with an encoding list set, so one is set and its header removed.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, t->options->connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, t->options->stallTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, t);

  const CURLcode result = curl_easy_perform(c);
  // A server that took the request but never answered is not asked again.
  *retry = !t->connected &&
           (result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT);
  const bool ok = result == CURLE_OK && !t->refused && !t->tooLarge && t->writeError == 0 &&
                  t->Status() == 200 && t->written > 0;
  Status failure = ok ? Status() : AttemptFailure(url, *t, result);
  t->curl = nullptr;
  return failure;
}

}  // namespace

std::string EncodeUrlForWire(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    // '#' and '?' in a path prefix from the settings belong to the path, never a fragment or query.
    if (c >= 0x80 || c == ' ' || c == '#' || c == '?') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

Status HttpDownloadFile(std::string url, int fd, const HttpDownloadOptions& options) {
  url = Trim(url);
  if (url.empty() || fd < 0) return Status(StatusCode::kNoServerAddress).WithHost(url);
  const std::string wireUrl = EncodeUrlForWire(url);
  // A connection that cannot be made is tried once more; a request that went out is never
  // repeated.
  Status failure(StatusCode::kStopped);
  for (int attempt = 0; attempt < 2 && !options.stop.stop_requested(); ++attempt) {
    Transfer transfer;
    transfer.fd = fd;
    transfer.options = &options;
    bool retry = false;
    failure = Attempt(wireUrl, &transfer, &retry);
    if (failure.ok() || !retry) return failure;
  }
  return failure;
}

}  // namespace tavrel
