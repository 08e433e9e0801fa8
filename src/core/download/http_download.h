// Fetches one URL with an HTTP GET into a local file, byte for byte. Shows nothing, keeps no
// state; each call has its own session, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tavrel {

struct HttpDownloadOptions {
  long connectTimeoutMs = 2000;
  long stallTimeoutSeconds = 60;  // no byte for this long ends the transfer as a failure
  // Called as bytes arrive: (received, total or -1 when the size is not known).
  std::function<void(std::int64_t, std::int64_t)> progress;
};

// True when the server answered 200 and the whole body is in `localPath`. Both texts are
// trimmed; either one empty gives false without touching network or disk. No local file is
// created unless the status is 200. A body shorter than announced, a stalled transfer or a
// failed write is a failure (the partial file may stay). The folder of `localPath` must exist.
bool HttpDownloadFile(std::string url, std::string localPath,
                      const HttpDownloadOptions& options = {});

// The URL with its non-ASCII bytes (and blanks) percent-encoded, as it goes on the wire.
std::string EncodeUrlForWire(const std::string& url);

}  // namespace tavrel
