// Any bytes from a peer, cut into pieces and connections at input-chosen points: the SOAP
// transport and the HTTP answer reader must not crash, hang or leak; every request the
// transport sends stays one well-framed request (no field a peer's Location could inject); and
// the reader's answer does not depend on where the bytes were cut.
//
// Input: the peer's bytes, then (read from the end) the controls: how the stream ends, the
// reader's limits, and the cuts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "service/http_answer.h"
#include "service/soap_transport.h"

namespace tavrel {
namespace {

struct Cut {
  std::size_t at;
  bool close;  // the connection ends here; later bytes come on the next connection
};

struct Script {
  std::string bytes;
  std::vector<Cut> cuts;  // by offset
  IoStatus ending = IoStatus::kClosed;  // what a receive gets once every byte was delivered
};

// One shared cursor over the script: each connection receives where the last one stopped.
class ScriptedConnector : public StreamConnector {
 public:
  explicit ScriptedConnector(const Script& script) : m_script(script) {}

  std::unique_ptr<ByteStream> Connect(const HttpEndpoint& endpoint,
                                      std::chrono::milliseconds stepTimeout,
                                      const std::stop_token& stop, Status* failure) override;

  const Script& m_script;
  std::size_t m_at = 0;
  std::size_t m_nextCut = 0;
  int m_connections = 0;
  std::vector<std::string> m_sent;  // what each connection was sent
  ByteStream::Clock::time_point m_now;  // moves only while a wait waits out a silent peer
};

class ScriptedStream : public ByteStream {
 public:
  explicit ScriptedStream(ScriptedConnector& peer) : m_peer(peer) {}

  // The peer takes every request whole at once.
  IoStatus Put(std::span<const std::string_view> pieces, std::size_t* taken) override {
    *taken = 0;
    if (m_closed) return IoStatus::kClosed;
    if (m_sending == m_peer.m_sent.size()) m_peer.m_sent.emplace_back();
    for (std::string_view piece : pieces) {
      m_peer.m_sent[m_sending].append(piece);
      *taken += piece.size();
    }
    return *taken > 0 ? IoStatus::kOk : IoStatus::kNotYet;
  }

  std::size_t Unacknowledged() override { return 0; }

  IoStatus Get(char* buffer, std::size_t capacity, std::size_t* received) override {
    *received = 0;
    if (m_closed) return IoStatus::kClosed;
    const Script& script = m_peer.m_script;
    std::size_t end = script.bytes.size();
    while (m_peer.m_nextCut < script.cuts.size()) {
      const Cut& cut = script.cuts[m_peer.m_nextCut];
      if (cut.at > m_peer.m_at) {
        end = cut.at;
        break;
      }
      ++m_peer.m_nextCut;
      if (cut.close) {
        m_closed = true;
        return IoStatus::kClosed;
      }
    }
    if (m_peer.m_at >= script.bytes.size()) {
      return script.ending == IoStatus::kTimeout ? IoStatus::kNotYet : script.ending;
    }
    const std::size_t n = std::min(capacity, end - m_peer.m_at);
    std::copy_n(script.bytes.data() + m_peer.m_at, n, buffer);
    m_peer.m_at += n;
    *received = n;
    return IoStatus::kOk;
  }

  // Only a script that ends in silence makes a wait last: the clock moves by the whole wait.
  IoStatus Wait(Awaited what, std::chrono::milliseconds timeout) override {
    const Script& script = m_peer.m_script;
    if (what == Awaited::kInput && !m_closed && m_peer.m_at >= script.bytes.size() &&
        m_peer.m_nextCut >= script.cuts.size() && script.ending == IoStatus::kTimeout) {
      m_peer.m_now += timeout;
      return IoStatus::kTimeout;
    }
    return IoStatus::kOk;
  }

  Clock::time_point Now() override { return m_peer.m_now; }

 private:
  ScriptedConnector& m_peer;
  const std::size_t m_sending = m_peer.m_sent.size();  // this connection's entry in m_sent
  bool m_closed = false;
};

std::unique_ptr<ByteStream> ScriptedConnector::Connect(const HttpEndpoint&,
                                                       std::chrono::milliseconds,
                                                       const std::stop_token&, Status* failure) {
  // The transport gives up after its own limit of redirects; this only bounds a broken one.
  if (++m_connections > 64) {
    *failure = Status(StatusCode::kConnectionRefused);
    return nullptr;
  }
  return std::make_unique<ScriptedStream>(*this);
}

struct Answer {
  HttpAnswerReader::State state;
  Status failure;
  bool headRead;
  int status;
  std::string body, location, length;
  bool operator==(const Answer&) const = default;
};

Answer Read(const Script& script, std::size_t maxHead, std::size_t maxBody, bool whole) {
  HttpAnswerReader reader(maxHead, maxBody);
  std::size_t at = 0;
  if (!whole) {
    for (const Cut& cut : script.cuts) {
      reader.Feed(std::string_view(script.bytes).substr(at, cut.at - at));
      at = cut.at;
    }
  }
  reader.Feed(std::string_view(script.bytes).substr(at));
  if (reader.state() == HttpAnswerReader::State::kReading) reader.EndOfInput();
  Answer answer{reader.state(), reader.failure(), reader.headRead(), 0, {}, {}, {}};
  if (reader.headRead()) {
    answer.status = reader.status();
    answer.location = reader.Field("Location");
    answer.length = reader.Field("content-length");
  }
  // What a failed answer had gathered is never used.
  if (reader.state() == HttpAnswerReader::State::kDone) answer.body = reader.body();
  return answer;
}

void Print(const char* name, const Answer& a) {
  std::fprintf(stderr, "%s: state %d failure '%s' head %d status %d body %zu bytes\n", name,
               static_cast<int>(a.state), a.failure.ToString().c_str(), a.headRead, a.status, a.body.size());
}

// One request as the transport must send it: a head of CR LF ended lines, none of them holding
// another CR or LF, then exactly the body its Content-Length announces.
void CheckRequest(const std::string& sent, const std::string& body) {
  const std::size_t headEnd = sent.find("\r\n\r\n");
  FUZZ_CHECK(headEnd != std::string::npos);
  const std::string head = sent.substr(0, headEnd + 2);
  FUZZ_CHECK(head.starts_with("POST /"));
  FUZZ_CHECK(sent.substr(headEnd + 4) == body);
  FUZZ_CHECK(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") !=
             std::string::npos);
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r') FUZZ_CHECK(i + 1 < head.size() && head[i + 1] == '\n');
    if (head[i] == '\n') FUZZ_CHECK(i > 0 && head[i - 1] == '\r');
  }
}

}  // namespace
}  // namespace tavrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel;
  FuzzedDataProvider controls(data, size);
  Script script;
  const auto flags = controls.ConsumeIntegral<std::uint8_t>();
  static constexpr IoStatus kEndings[] = {IoStatus::kClosed, IoStatus::kTimeout, IoStatus::kError,
                                          IoStatus::kCancelled};
  script.ending = kEndings[flags & 3];
  // Small limits, so the reader's edges are in reach of small inputs.
  const std::size_t maxHead = controls.ConsumeIntegralInRange<std::size_t>(0, 400);
  const std::size_t maxBody = controls.ConsumeIntegralInRange<std::size_t>(0, 2000);
  const int cutCount = controls.ConsumeIntegralInRange<int>(0, 16);
  std::vector<std::uint16_t> rawCuts;
  for (int i = 0; i < cutCount; ++i) rawCuts.push_back(controls.ConsumeIntegral<std::uint16_t>());
  script.bytes = controls.ConsumeRemainingBytesAsString();
  for (std::uint16_t raw : rawCuts) {
    script.cuts.push_back({(raw & 0x7FFF) % (script.bytes.size() + 1), (raw & 0x8000) != 0});
  }
  std::stable_sort(script.cuts.begin(), script.cuts.end(),
                   [](const Cut& a, const Cut& b) { return a.at < b.at; });

  // The reader alone: the same answer whatever the cuts, with small limits and the transport's.
  for (const auto& [head, body] : {std::pair{maxHead, maxBody},
                                   std::pair{CSoapSocketTransport::kMaxHeadBytes,
                                             CSoapSocketTransport::kMaxBodyBytes}}) {
    const Answer whole = Read(script, head, body, true);
    const Answer split = Read(script, head, body, false);
    if (!(whole == split)) {
      std::fprintf(stderr, "limits %zu/%zu, cuts:", head, body);
      for (const Cut& cut : script.cuts) std::fprintf(stderr, " %zu", cut.at);
      std::fprintf(stderr, "\n");
      Print("whole", whole);
      Print("split", split);
    }
    FUZZ_CHECK(whole == split);
    FUZZ_CHECK(whole.body.size() <= body);
  }

  // The transport, over connections that play the script.
  const std::string request = "<soap:Envelope>request</soap:Envelope>";
  ScriptedConnector connector(script);
  CSoapSocketTransport transport;
  FUZZ_CHECK(transport.SetEndpoint("http://service.test:8001/DEZServiceEx.asmx"));
  transport.UseConnector(&connector);
  std::string response = "unset";
  const bool ok =
      transport.PostSoapRequest("ZELK.PDA.DEZ.WebService/uploadCar", request, &response);
  FUZZ_CHECK(ok == transport.LastFailure().ok());
  if (ok) FUZZ_CHECK(response.size() <= CSoapSocketTransport::kMaxBodyBytes);
  FUZZ_CHECK(!connector.m_sent.empty() || !ok);
  FUZZ_CHECK(connector.m_sent.size() <= 11);  // the first request and at most ten redirects
  // One request per connection: a redirect never goes out on the connection it came from.
  FUZZ_CHECK(connector.m_sent.size() == static_cast<std::size_t>(connector.m_connections));
  for (const std::string& sent : connector.m_sent) CheckRequest(sent, request);

  // Without a redirect, the body handed on is the answer the first connection carried.
  if (ok && connector.m_sent.size() == 1) {
    Script first = script;
    const auto close = std::find_if(first.cuts.begin(), first.cuts.end(),
                                    [](const Cut& cut) { return cut.close; });
    if (close != first.cuts.end()) first.bytes.resize(close->at);
    first.cuts.clear();
    const Answer answer = Read(first, CSoapSocketTransport::kMaxHeadBytes,
                               CSoapSocketTransport::kMaxBodyBytes, true);
    FUZZ_CHECK(answer.state == HttpAnswerReader::State::kDone);
    FUZZ_CHECK(response == (answer.status == 202 ? std::string() : answer.body));
  }
  return 0;
}
