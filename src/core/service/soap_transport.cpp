#include "service/soap_transport.h"

#include <memory>

#include "service/http_answer.h"
#include "service/soap_envelope.h"
#include "service/stream_waits.h"
#include "service/tcp_stream.h"
#include "util/text.h"

namespace tavrel {

namespace {

constexpr int kMaxRedirects = 10;
constexpr std::size_t kReceiveBytes = 64 * 1024;

enum class Step { kSending, kWaiting };

Status Describe(IoStatus status, Step step) {
  const bool sending = step == Step::kSending;
  switch (status) {
    case IoStatus::kTimeout: return Status(sending ? StatusCode::kSendTimedOut : StatusCode::kAnswerTimedOut);
    case IoStatus::kClosed: return Status(sending ? StatusCode::kSendClosed : StatusCode::kAnswerClosed);
    case IoStatus::kCancelled: return Status(StatusCode::kStopped);
    default: return Status(sending ? StatusCode::kSendFailed : StatusCode::kAnswerFailed);
  }
}

// Reads one answer; a receive that ends in closing, an error or a time-out ends a body that
// runs to the end of the connection.
bool ReceiveAnswer(ByteStream& stream, std::chrono::milliseconds stepTimeout,
                   HttpAnswerReader* answer, Status* failure) {
  std::unique_ptr<char[]> buffer(new char[kReceiveBytes]);
  while (answer->state() == HttpAnswerReader::State::kReading) {
    std::size_t received = 0;
    const IoStatus status =
        ReceiveSome(stream, buffer.get(), kReceiveBytes, &received, stepTimeout);
    if (status == IoStatus::kOk) {
      answer->Feed(std::string_view(buffer.get(), received));
      continue;
    }
    if (status == IoStatus::kCancelled) {
      *failure = Status(StatusCode::kStopped);
      return false;
    }
    if (answer->EndOfInput() != HttpAnswerReader::State::kDone) {
      *failure = answer->headRead() ? answer->failure() : Describe(status, Step::kWaiting);
      return false;
    }
  }
  if (answer->state() == HttpAnswerReader::State::kFailed) {
    *failure = answer->failure();
    return false;
  }
  return true;
}

}  // namespace

std::string BuildSoapRequestHead(const HttpEndpoint& endpoint, const std::string& soapAction,
                                 std::size_t bodyBytes) {
  std::string head = "POST " + endpoint.target + " HTTP/1.1\r\n";
  if (bodyBytes > 0) head += "Content-Length: " + std::to_string(bodyBytes) + "\r\n";
  head += "Content-Type: text/xml; charset=utf-8\r\n";
  head += "SOAPAction: \"" + soapAction + "\"\r\n";
  head += "Accept: text/xml\r\n";
  head += "Host: " + endpoint.host + "\r\n";
  head += "User-Agent: Microsoft-ATL-Native/8.00\r\n";
  head += "\r\n";
  return head;
}

CSoapSocketTransport::CSoapSocketTransport(std::chrono::milliseconds stepTimeout)
    : m_stepTimeout(stepTimeout) {}

bool CSoapSocketTransport::SetEndpoint(const std::string& url) {
  m_hasEndpoint = ParseHttpUrl(url, &m_endpoint);
  return m_hasEndpoint;
}

bool CSoapSocketTransport::Fail(Status why) {
  m_failure = std::move(why);
  return false;
}

bool CSoapSocketTransport::PostSoapRequest(const std::string& soapAction,
                                           std::string_view request,
                                           std::string* responseBody) {
  m_failure = {};
  if (!m_hasEndpoint) return Fail(Status(StatusCode::kNoServerAddress));
  if (soapAction.find_first_of("\r\n\"") != std::string::npos) {
    return Fail(Status(StatusCode::kBadSoapAction));
  }
  TcpConnector tcp;
  StreamConnector& connector = m_connector ? *m_connector : tcp;

  HttpEndpoint current = m_endpoint;
  for (int redirects = 0;; ++redirects) {
    // Every request gets its own connection, a redirected one too: bytes the server left on the
    // old one (a body it did not announce, a close it did not say) would be read as the answer
    // to the record sent again.
    Status failure;
    const std::unique_ptr<ByteStream> connection =
        connector.Connect(current, m_stepTimeout, m_stop, &failure);
    if (!connection) return Fail(failure);
    const std::string head = BuildSoapRequestHead(current, soapAction, request.size());
    bool handedOver = false;
    if (const IoStatus sent = SendAll(*connection, {head, request}, m_stepTimeout, &handedOver);
        sent != IoStatus::kOk) {
      // A connection closed or broken once it held the whole request may have delivered it all,
      // its acknowledgement still on the way; one whose peer acknowledged nothing for a whole
      // time-out has not.
      const bool mayHaveArrived = handedOver && sent != IoStatus::kTimeout;
      return Fail(Describe(sent, mayHaveArrived ? Step::kWaiting : Step::kSending));
    }
    HttpAnswerReader answer(kMaxHeadBytes, kMaxBodyBytes);
    if (!ReceiveAnswer(*connection, m_stepTimeout, &answer, &failure)) return Fail(failure);

    switch (answer.status()) {
      case 200:
        if (answer.body().empty()) return Fail(Status(StatusCode::kEmptyAnswer));
        *responseBody = answer.TakeBody();
        return true;
      case 202:
        responseBody->clear();
        return true;
      case 301:
      case 302:
      case 303: {
        HttpEndpoint next;
        if (redirects >= kMaxRedirects) return Fail(Status(StatusCode::kTooManyRedirects));
        if (!ResolveLocation(current, answer.Field("Location"), &next)) {
          return Fail(Status(StatusCode::kRedirectWithoutLocation));
        }
        // The record goes to the server the settings name, never to a host a redirect names.
        if (next.host != m_endpoint.host) {
          return Fail(Status(StatusCode::kRedirectToOtherHost).WithHost(CutToChars(next.host, 200)));
        }
        current = next;
        continue;
      }
      default: {
        // 500 with a fault, 401/407, 201, 203–206, 304, 305 and the rest.
        return Fail(Status(StatusCode::kHttpStatus)
                        .WithHttp(answer.status())
                        .WithAnswer(ReadSoapFaultString(answer.body())));
      }
    }
  }
}

}  // namespace tavrel
