// The outcome of an operation inside the core that can say why it failed: what failed, and
// the detail (a path, an SQLite code, a server's answer). Cheap to pass around by value.
#pragma once

#include <string>
#include <utility>

namespace tavrel {

class Status {
 public:
  Status() = default;  // success
  static Status Error(std::string what, std::string detail = {}) {
    return Status(std::move(what), std::move(detail));
  }

  bool ok() const { return m_what.empty(); }
  const std::string& what() const { return m_what; }
  const std::string& detail() const { return m_detail; }
  // "what (detail)", or "" for success.
  std::string ToString() const {
    return m_detail.empty() ? m_what : m_what + " (" + m_detail + ")";
  }

 private:
  Status(std::string what, std::string detail)
      : m_what(what.empty() ? "failed" : std::move(what)), m_detail(std::move(detail)) {}

  std::string m_what;
  std::string m_detail;
};

}  // namespace tavrel
