// Fetches one URL with an HTTP GET into an open local file, byte for byte. Shows nothing, keeps
// no state; each call has its own session, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <stop_token>
#include <string>

#include "util/status.h"

namespace tavrel {

struct HttpDownloadOptions {
  long connectTimeoutMs = 2000;
  long stallTimeoutSeconds = 60;  // no byte for this long ends the transfer as a failure
  // Called on the calling thread whenever more body bytes have arrived: (received, total or -1
  // when the size is not known). It runs inside the transfer, so it must return at once.
  std::function<void(std::int64_t, std::int64_t)> progress;
  // A stop request ends the transfer as a failure within about a second.
  std::stop_token stop;
  // The most body bytes, counted after any decoding, that the caller takes.
  std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
};

// Success when the server answered 200 and a whole, non-empty body has been written to `fd`
// from its current position; otherwise why not (kHttpStatus, kDownloadStalled, ...). The URL is
// trimmed; an empty one fails without network access.
// A body shorter than announced, an empty body, a body over `maxBytes` (announced, or found
// while it arrives), a stalled transfer, a failed write and a stop request are failures; `fd`
// may then hold part of the body, at most `maxBytes`, which the caller discards. A body over
// `maxBytes` answers kDownloadTooLarge with `maxBytes` as its number and, as its limit, the
// body's size as far as it was known: the announced length, or the bytes that had arrived. Compression is
// not asked for, but an answer compressed anyway (gzip, deflate) is stored decoded.
// Only a connection that could not be made is tried a second time.
Status HttpDownloadFile(std::string url, int fd, const HttpDownloadOptions& options = {});

// The URL with its non-ASCII bytes, blanks, '#' and '?' percent-encoded, as it goes on the wire.
std::string EncodeUrlForWire(const std::string& url);

}  // namespace tavrel
