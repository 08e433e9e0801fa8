// An absolute "http://host[:port]/path" URL split into what a connection needs.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct HttpEndpoint {
  std::string host;      // as written in the URL
  std::uint16_t port = 80;
  std::string target;    // path and query, at least "/"
  bool operator==(const HttpEndpoint&) const = default;
};

// False for another scheme, an empty host, a bad port, or blanks and control characters
// anywhere in the URL (they would end up in the request head).
bool ParseHttpUrl(const std::string& url, HttpEndpoint* endpoint);

// Where a redirect's Location (absolute, or a path relative to `current`) points.
bool ResolveLocation(const HttpEndpoint& current, const std::string& location,
                     HttpEndpoint* next);

}  // namespace tavrel
