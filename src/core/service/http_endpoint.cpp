/*
 * Splits an absolute http URL into host, port and request target, and works out where a redirect
 * leads from the endpoint that answered. ResolveLocation hands absolute locations to ParseHttpUrl
 * and joins the others to the current endpoint itself. Both build a local result and write the
 * caller's endpoint only on success, so a failed call leaves it as it was.
 */
#include "service/http_endpoint.h"

#include <cctype>

namespace tavrel {

bool ParseHttpUrl(const std::string& url, HttpEndpoint* endpoint) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  const std::size_t hostStart = kScheme.size();
  std::size_t pathStart = url.find_first_of("/?", hostStart);
  if (pathStart == std::string::npos) pathStart = url.size();
  std::string authority = url.substr(hostStart, pathStart - hostStart);
  if (authority.find('@') != std::string::npos) return false;

  HttpEndpoint result;
  std::size_t colon = authority.rfind(':');
  if (!authority.empty() && authority.front() == '[') {  // [IPv6]
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    // The search starts at the bracket, so the colons inside the address are not taken for the
    // port separator.
    colon = authority.find(':', close);
    result.host = authority.substr(1, close - 1);
  } else {
    result.host = authority.substr(0, colon);
  }
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    // At most five digits keep the value within 99999, so it cannot overflow before the range
    // check. "00080" passes as 80.
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    result.port = static_cast<std::uint16_t>(value);
  }
  if (result.host.empty()) return false;
  result.target = url.substr(pathStart);
  if (result.target.empty() || result.target.front() != '/') result.target.insert(0, "/");
  *endpoint = result;
  return true;
}

bool ResolveLocation(const HttpEndpoint& current, const std::string& location,
                     HttpEndpoint* next) {
  if (location.empty()) return false;
  if (location.find("://") != std::string::npos) return ParseHttpUrl(location, next);
  for (unsigned char c : location) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  HttpEndpoint result = current;
  if (location.front() == '/') {
    result.target = location;
  } else {
    // The query is cut first because a slash in it would move the base directory: from
    // "/a/b?x=/c", "d" leads to "/a/d".
    const std::string path = current.target.substr(0, current.target.find('?'));
    result.target = path.substr(0, path.rfind('/') + 1) + location;
  }
  *next = result;
  return true;
}

}  // namespace tavrel
