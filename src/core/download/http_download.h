// Fetches one URL with an HTTP GET into an open local file, byte for byte. Shows nothing, keeps
// no state; each call has its own session, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace tavrel {

struct HttpDownloadOptions {
  long connectTimeoutMs = 2000;
  long stallTimeoutSeconds = 60;  // no byte for this long ends the transfer as a failure
  // Called on the calling thread whenever more body bytes have arrived: (received, total or -1
  // when the size is not known). It runs inside the transfer, so it must return at once.
  std::function<void(std::int64_t, std::int64_t)> progress;
  // A stop request ends the transfer as a failure within about a second.
  std::stop_token stop;
};

// True when the server answered 200 and a whole, non-empty body has been written to `fd` from
// its current position. The URL is trimmed; an empty one gives false without network access.
// A body shorter than announced, an empty body, a stalled transfer, a failed write and a stop
// request are failures; `fd` may then hold part of the body, which the caller discards.
// Only a connection that could not be made is tried a second time.
bool HttpDownloadFile(std::string url, int fd, const HttpDownloadOptions& options = {});

// The URL with its non-ASCII bytes, blanks, '#' and '?' percent-encoded, as it goes on the wire.
std::string EncodeUrlForWire(const std::string& url);

}  // namespace tavrel
