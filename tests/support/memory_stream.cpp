#include "support/memory_stream.h"

#include <algorithm>

namespace tavrel::test {

namespace {

Step Ending(IoStatus end) {
  Step step("");
  step.end = end;
  return step;
}

}  // namespace

Step Cut() { return Ending(IoStatus::kClosed); }
Step Stall() { return Ending(IoStatus::kTimeout); }
Step Stop() { return Ending(IoStatus::kCancelled); }
Step Fail() { return Ending(IoStatus::kError); }

class MemoryConnector::Stream : public ByteStream {
 public:
  Stream(const StreamScript& script, std::vector<std::string>& sent)
      : m_script(script), m_sent(sent), m_index(sent.size() - 1) {}

  IoStatus SendAll(std::initializer_list<std::string_view> pieces) override {
    for (std::string_view piece : pieces) m_sent[m_index].append(piece);
    return m_script.send;
  }

  IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received) override {
    *received = 0;
    for (; m_step < m_script.receives.size(); ++m_step, m_at = 0) {
      const Step& step = m_script.receives[m_step];
      if (step.end != IoStatus::kOk) return step.end;
      if (m_at == step.bytes.size()) continue;  // played out (or empty): the next step answers
      *received = std::min(capacity, step.bytes.size() - m_at);
      std::copy_n(step.bytes.data() + m_at, *received, buffer);
      m_at += *received;
      return IoStatus::kOk;
    }
    return IoStatus::kClosed;
  }

 private:
  const StreamScript& m_script;
  std::vector<std::string>& m_sent;
  std::size_t m_index;
  std::size_t m_step = 0;
  std::size_t m_at = 0;
};

std::unique_ptr<ByteStream> MemoryConnector::Connect(const HttpEndpoint& endpoint,
                                                     Status* failure) {
  if (m_sent.size() == m_scripts.size()) {
    *failure = Status(StatusCode::kConnectionRefused)
                   .WithHost(endpoint.host + ":" + std::to_string(endpoint.port));
    return nullptr;
  }
  m_endpoints.push_back(endpoint);
  m_sent.emplace_back();
  return std::make_unique<Stream>(m_scripts[m_sent.size() - 1], m_sent);
}

}  // namespace tavrel::test
