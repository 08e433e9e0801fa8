/*
 * Exercises the HTTP exchange of the service client: request bytes, answer framing, redirects,
 * time-outs and the reason reported for each kind of failure. Most tests play the server in
 * memory: a MemoryConnector takes one script per connection and afterwards shows what was sent, to
 * which endpoint and how much time passed on its own clock. ScriptedPeer takes its place where
 * real sockets matter. Post drives the transport alone and yields the raw body and a Status;
 * Upload goes through the service client and yields the result text from the envelope. The reader
 * tests feed bytes straight to HttpAnswerReader, without a connection.
 */
#include "service/soap_transport.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "service/http_answer.h"
#include "service/stream_waits.h"
#include "service/tcp_stream.h"
#include "service/web_service_client.h"
#include "support/memory_stream.h"
#include "support/scripted_peer.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using test::Cut;
using test::Fail;
using test::MemoryConnector;
using test::PeerScript;
using test::ScriptedPeer;
using test::Stall;
using test::Stop;
using test::StreamScript;

// The transport sends this as it stands without reading it, so it need not be a complete SOAP
// envelope.
const std::string kBody = "<soap:Envelope>x</soap:Envelope>";

// Each field in `fields` must bring its own CRLF. The CRLF added after them is then the blank line
// that ends the head, also when `fields` is empty.
std::string Answer(const std::string& statusLine, const std::string& fields,
                   const std::string& body) {
  return statusLine + "\r\n" + fields + "\r\n" + body;
}

// size() counts bytes, which is what Content-Length means, so text with multi-byte characters is
// framed correctly too.
std::string Ok(const std::string& body) {
  return Answer("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

// The encoding is only declared, nothing is converted: the result must already be in that
// encoding, or be ASCII where the encoding shares it.
std::string Envelope(const std::string& encoding, const std::string& result) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<uploadCarResponse xmlns=\"ZELK.PDA.DEZ.WebService\"><uploadCarResult>" + result +
         "</uploadCarResult></uploadCarResponse></soap:Body></soap:Envelope>";
}

// The result "0" stands for a record the server has accepted.
const std::string kAccepted = Envelope("utf-8", "0");

// Used only with a MemoryConnector, so nothing is contacted. Its host and port return in the
// expected failures and redirect targets.
const std::string kUrl = "http://10.0.0.1:8002/DEZServiceEx.asmx";

// An upload through the service client, over connections from `peer`: the server's result
// text, or "-9" when the call failed.
std::string Upload(MemoryConnector& peer) {
  using ZELK_PDA_DEZ_WebService::CZELK_PDA_DEZ_WebService;
  CZELK_PDA_DEZ_WebService client;
  client.SetEndpoint(kUrl);
  client.UseConnector(&peer);
  CZELK_PDA_DEZ_WebService::Text result;
  if (!client.Call(*FindServiceOperation("uploadCar"), {"15", "device", "{}"}, &result)) {
    return "-9";
  }
  // An answer without a value becomes an empty string, which is neither the accepting "0" nor the
  // "-9" of a failed call.
  return result.value_or("");
}

// The search goes on one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// One request to `url`, over connections from `peer` or over TCP when it is null, each step
// waiting at most `timeout`; `failure` gets the transport's reason.
bool Post(const std::string& url, MemoryConnector* peer, std::string* response,
          Status* failure = nullptr, std::chrono::milliseconds timeout = 10000ms) {
  CSoapSocketTransport transport(timeout);
  // The result is not checked here: an unusable URL shows as a failed post, since posting after a
  // refused endpoint fails.
  transport.SetEndpoint(url);
  if (peer) transport.UseConnector(peer);
  const bool ok = transport.PostSoapRequest("ZELK.PDA.DEZ.WebService/uploadCar", kBody, response);
  // Read now because the transport ends with this function.
  if (failure) *failure = transport.LastFailure();
  return ok;
}

// A whole exchange over TCP: the request as the peer received it, and its answer.
TEST(SoapTransportTest, RequestHeadInOrderWithHostAlone) {
  // The outer braces list the connections, the next ones hold the script of one connection, and
  // the innermost ones list what the peer sends on it.
  ScriptedPeer peer({{{Ok("answer")}}});
  std::string response;
  ASSERT_TRUE(Post(peer.Url("/DEZServiceEx.asmx?x=1"), nullptr, &response));
  EXPECT_EQ(response, "answer");
  ASSERT_EQ(peer.requests().size(), 1u);
  // Comparing the whole request fixes the order of the fields, the quotes around the SOAPAction
  // value and the query in the request line. Content-Length covers the body alone, 32 bytes for
  // kBody.
  EXPECT_EQ(peer.requests()[0],
            "POST /DEZServiceEx.asmx?x=1 HTTP/1.1\r\n"
            "Content-Length: " + std::to_string(kBody.size()) + "\r\n"
            "Content-Type: text/xml; charset=utf-8\r\n"
            "SOAPAction: \"ZELK.PDA.DEZ.WebService/uploadCar\"\r\n"
            "Accept: text/xml\r\n"
            "Host: 127.0.0.1\r\n"
            "User-Agent: Microsoft-ATL-Native/8.00\r\n"
            "\r\n" + kBody);
}

TEST(SoapTransportTest, HostNeverCarriesThePort) {
  // The second check looks for 8002 in the whole head, so the body length passed here must not
  // contain those digits itself.
  const std::string head =
      BuildSoapRequestHead({"10.0.0.1", 8002, "/DEZServiceEx.asmx"}, "ZELK.PDA.DEZ.WebService/x", 7);
  EXPECT_NE(head.find("\r\nHost: 10.0.0.1\r\n"), std::string::npos);
  EXPECT_EQ(head.find("8002"), std::string::npos);
}

TEST(SoapTransportTest, BodyFramingsGiveTheSameBody) {
  // 10007 bytes in all. The chunked script below sends them as chunks of 3, hex 2710 (10000) and
  // 4, so a change of the length here must be carried over to that chunk size.
  const std::string body = "<r>" + std::string(10000, 'b') + "</r>";
  // Each string in a script is one receive. The last script cuts inside the head: byte 30 falls in
  // the name Content-Length and byte 35 between the digits 10 and 007, so neither a name nor a
  // number may be read before its line is complete.
  const StreamScript scripts[] = {
      {Ok(body)},
      {Answer("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n",
              "3\r\n<r>\r\n2710\r\n" + std::string(10000, 'b') + "\r\n4\r\n</r>\r\n0\r\n"
              "X-Trailer: yes\r\n\r\n")},
      {Answer("HTTP/1.1 200 OK", "", body)},  // runs until the peer closes
      {"HTTP/1.1 100 Continue\r\n\r\n", Ok(body)},
      {Ok(body).substr(0, 30), Ok(body).substr(30, 5), Ok(body).substr(35)},  // arrives in pieces
  };
  // Failures are named by index, as the bodies are too long to print usefully.
  for (std::size_t i = 0; i < std::size(scripts); ++i) {
    MemoryConnector peer({scripts[i]});
    std::string response;
    EXPECT_TRUE(Post(kUrl, &peer, &response)) << i;
    EXPECT_EQ(response, body) << i;
  }
}

TEST(SoapTransportTest, ToleratesWhatHttpAllows) {
  const std::string body = "<r>tolerant</r>";
  // The rows cover a status line without a reason phrase, extra spaces in it, a lower-case field
  // name with no space after the colon, and a chunk size with an extension. The chunk size f is
  // 15, the length of the body. Without a length the end of the connection is the only end mark,
  // so even a broken end completes the body.
  const StreamScript cases[] = {
      {Answer("HTTP/1.1 200", "Content-Length: " + std::to_string(body.size()) + "\r\n", body)},
      {Answer("HTTP/1.0  200  OK", "content-length:" + std::to_string(body.size()) + "\r\n", body)},
      // A body that runs to the end of the connection, ended by a reset or a failed receive.
      {Answer("HTTP/1.1 200 OK", "", body), Cut()},
      {Answer("HTTP/1.1 200 OK", "", body), Fail()},
      {Answer("HTTP/1.1 200 OK", "Transfer-Encoding: gzip, Chunked\r\n",
              "f;ext=1\r\n" + body + "\r\n0\r\n\r\n")},
  };
  for (const auto& c : cases) {
    MemoryConnector peer({c});
    std::string response;
    EXPECT_TRUE(Post(kUrl, &peer, &response)) << c.receives[0].bytes;
    EXPECT_EQ(response, body);
  }
}

TEST(SoapTransportTest, FailuresSayWhy) {
  // The fault text has spaces around it and the expected failure has none: the server's message is
  // trimmed before it is reported.
  const std::string fault =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring> 数据库繁忙 </faultstring>"
      "</soap:Fault></soap:Body></soap:Envelope>";
  // Promises ten body bytes; the rows that use it deliver two, so the call breaks off inside the
  // body.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  // No script at all means the connection is refused. The second argument of StreamScript makes
  // the send end with that status, while Cut, Fail, Stall and Stop end a receive. The same Cut
  // gives kAnswerClosed before the first answer byte and kEndedInBody once the head has been read.
  const struct {
    std::vector<StreamScript> connections;
    Status failure;
  } cases[] = {
      {{{Answer("HTTP/1.1 500 Internal Server Error",
                "Content-Length: " + std::to_string(fault.size()) + "\r\n", fault)}},
       Status(StatusCode::kHttpStatus).WithHttp(500).WithAnswer("数据库繁忙")},
      {{}, Status(StatusCode::kConnectionRefused).WithHost("10.0.0.1:8002")},
      {{StreamScript({}, IoStatus::kClosed)}, Status(StatusCode::kSendClosed)},
      {{StreamScript({}, IoStatus::kTimeout)}, Status(StatusCode::kSendTimedOut)},
      {{StreamScript({}, IoStatus::kError)}, Status(StatusCode::kSendFailed)},
      {{StreamScript({}, IoStatus::kCancelled)}, Status(StatusCode::kStopped)},
      {{{Cut()}}, Status(StatusCode::kAnswerClosed)},
      {{{"HTTP/1.1 200", Stall()}}, Status(StatusCode::kAnswerTimedOut)},
      {{{Fail()}}, Status(StatusCode::kAnswerFailed)},
      {{{head + "ab", Stop()}}, Status(StatusCode::kStopped)},
      {{{head, "ab", Cut()}}, Status(StatusCode::kEndedInBody)},
  };
  for (const auto& c : cases) {
    MemoryConnector peer(c.connections);
    // A failed call must leave the caller's text as it was; the marker shows a partial body
    // written into it.
    std::string response = "untouched";
    Status failure;
    EXPECT_FALSE(Post(kUrl, &peer, &response, &failure)) << c.failure.ToString();
    // Compared as text, so the host, the HTTP status and the server's message count as well as the
    // code.
    EXPECT_EQ(failure.ToString(), c.failure.ToString());
    EXPECT_EQ(response, "untouched") << c.failure.ToString();
  }
}

// A large record on a slow link: the request goes out for as long as the peer keeps taking its
// bytes, and the wait for the answer starts once the peer has them all. A peer that stops
// taking, or never answers, fails the call one step time-out after its last byte, as before.
// The connector keeps its own time, so the ten-second waits take none.
TEST(SoapTransportTest, TimeOutsFollowProgress) {
  using ZELK_PDA_DEZ_WebService::CZELK_PDA_DEZ_WebService;
  const std::string envelope(1'470'000, 'x');  // a car with four photos
  // The head is built with the real body length, because the digits of Content-Length add to its
  // size.
  const std::size_t requestBytes =
      BuildSoapRequestHead({"10.0.0.1", 8002, "/DEZServiceEx.asmx"},
                           "ZELK.PDA.DEZ.WebService/uploadCar", envelope.size())
          .size() +
      envelope.size();
  constexpr std::size_t kPerMs = 125;  // 1 Mbit/s
  // holds is how much of the request the connection buffers, takesAtMost is where the peer stops
  // reading, and breaksAt is where it resets the connection. kUnbounded switches a limit off.
  const auto paced = [&](std::initializer_list<test::Step> receives, std::size_t holds,
                         std::size_t takesAtMost = test::kUnbounded,
                         std::size_t breaksAt = test::kUnbounded) {
    StreamScript script(receives);
    script.perMs = kPerMs;
    script.holds = holds;
    script.takesAtMost = takesAtMost;
    script.breaksAt = breaksAt;
    return script;
  };
  const auto msFor = [](std::size_t bytes) { return std::chrono::milliseconds(bytes / kPerMs); };
  const std::chrono::milliseconds transfer = msFor(requestBytes);
  // 1,470,000 bytes at 125 per millisecond take 11,760 ms, plus a little for the head. The
  // transfer must outlast the ten-second step, or a limit on the whole send would pass the test as
  // well as one on progress.
  ASSERT_GT(transfer, 10s);
  // 400,000 / 125 is 3,200 ms, so a peer that stops there must fail the call at 13.2 s: ten
  // seconds after the last byte it took, not after the start.
  const std::size_t part = 400'000;  // what a peer that stops takes first
  // Where the request waits: all of it in the sender's buffer (a 4 MiB socket buffer takes a
  // whole record), or 64 KiB at a time.
  const std::size_t whole = test::kUnbounded;
  const std::size_t small = 64 * 1024;
  // The window is 100 ms wide on both sides of the question: ending early means the limit did not
  // follow progress, ending late means waits were added up. Apart from the reset, both buffer
  // sizes must give the same code at the same time, since buffered bytes are not yet bytes the
  // peer has taken.
  const struct {
    const char* name;
    StreamScript script;
    StatusCode failure;
    std::chrono::milliseconds earliest, latest;  // when the call ends
  } cases[] = {
      {"slow, buffered whole", paced({Ok(kAccepted)}, whole), StatusCode::kOk, transfer,
       transfer + 100ms},
      {"slow, small buffer", paced({Ok(kAccepted)}, small), StatusCode::kOk, transfer,
       transfer + 100ms},
      {"stops taking, buffered whole", paced({Ok(kAccepted)}, whole, part),
       StatusCode::kSendTimedOut, msFor(part) + 10s, msFor(part) + 10s + 100ms},
      {"stops taking, small buffer", paced({Ok(kAccepted)}, small, part),
       StatusCode::kSendTimedOut, msFor(part) + 10s, msFor(part) + 10s + 100ms},
      // A reset once the connection held the whole request may have come after the peer had
      // it all: the call ends as one whose answer failed, which the upload counts as maybe sent.
      {"reset, buffered whole", paced({Ok(kAccepted)}, whole, part, part),
       StatusCode::kAnswerFailed, msFor(part), msFor(part) + 100ms},
      {"reset, small buffer", paced({Ok(kAccepted)}, small, part, part), StatusCode::kSendFailed,
       msFor(part), msFor(part) + 100ms},
      {"takes nothing", StreamScript({Ok(kAccepted)}, IoStatus::kTimeout),
       StatusCode::kSendTimedOut, 10s, 10s + 100ms},
      {"takes everything, never answers", paced({Stall()}, whole), StatusCode::kAnswerTimedOut,
       transfer + 10s, transfer + 10s + 100ms},
      {"answers half, then nothing", paced({Ok(kAccepted).substr(0, 20), Stall()}, small),
       StatusCode::kAnswerTimedOut, transfer + 10s, transfer + 10s + 100ms},
  };
  for (const auto& c : cases) {
    // A new connector for each row, so that elapsed() starts from zero.
    MemoryConnector peer({c.script});
    CZELK_PDA_DEZ_WebService client;  // the full ten seconds per step
    client.SetEndpoint(kUrl);
    client.UseConnector(&peer);
    CZELK_PDA_DEZ_WebService::Text result;
    // CallWithEnvelope sends ready-made bytes, so this test controls the size exactly and needs no
    // operation values.
    const bool accepted = client.CallWithEnvelope(*FindServiceOperation("uploadCar"), envelope,
                                                  &result);
    EXPECT_EQ(client.FailureStatus().code(), c.failure) << c.name;
    EXPECT_EQ(accepted, c.failure == StatusCode::kOk) << c.name;
    if (accepted) {
      EXPECT_EQ(result, "0") << c.name;
      ASSERT_EQ(peer.sent().size(), 1u);
      // The exact size shows that the request went out whole and once, with nothing repeated after
      // a partial send.
      EXPECT_EQ(peer.sent()[0].size(), requestBytes) << c.name;
      EXPECT_TRUE(peer.sent()[0].ends_with(envelope)) << c.name;
    }
    // Measured on the connector's clock, so the load of the machine does not move the result.
    EXPECT_GE(peer.elapsed(), c.earliest) << c.name;
    EXPECT_LE(peer.elapsed(), c.latest) << c.name;
  }
}

// The same over a real socket, where only the kernel knows what reached the peer: a reader
// slower than the step time-out still gets the whole request, and its answer counts.
TEST(SoapTransportTest, SlowReaderGetsTheWholeRequest) {
  PeerScript slow{{Ok("answer")}};
  // 512 KiB in pieces of 4096 bytes with 10 ms between them takes about 1.28 s, against a step
  // time-out of 1 s. With a smaller body or a shorter pause the transfer would fit into one step
  // and the test would show nothing.
  slow.readPiece = 4096;
  slow.readPause = 10ms;
  ScriptedPeer peer({slow});
  const std::string body(512 * 1024, 'b');  // 128 reads: more than a second
  CSoapSocketTransport transport(1000ms);
  ASSERT_TRUE(transport.SetEndpoint(peer.Url()));
  std::string response;
  EXPECT_TRUE(transport.PostSoapRequest("ZELK.PDA.DEZ.WebService/uploadCar", body, &response))
      << transport.LastFailure().ToString();
  EXPECT_EQ(response, "answer");
  ASSERT_EQ(peer.requests().size(), 1u);
  // The head comes first and is not of interest here; the end of the request proves that the last
  // body byte arrived.
  EXPECT_TRUE(peer.requests()[0].ends_with(body));
}

// Fills in an IPv4 loopback address directly, with no name lookup. Address and port must be in
// network byte order, and length is that of sockaddr_in, the structure actually written.
SocketAddress Loopback(int port) {
  SocketAddress loopback;
  auto* address = reinterpret_cast<sockaddr_in*>(&loopback.address);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address->sin_port = htons(static_cast<std::uint16_t>(port));
  loopback.family = AF_INET;
  loopback.type = SOCK_STREAM;
  loopback.length = sizeof(sockaddr_in);
  return loopback;
}

// The peer is destroyed on return, which leaves a port number that refuses connections.
int ClosedPort() {
  ScriptedPeer gone({});
  return gone.port();
}

TEST(SoapTransportTest, EveryResolvedAddressIsTried) {
  ScriptedPeer peer({{{Ok("second address")}}});
  // The refusing address must come first: in the other order the first attempt would succeed and
  // the fallback would go untested.
  const std::vector<SocketAddress> list = {Loopback(ClosedPort()), Loopback(peer.port())};
  Status failure;
  std::unique_ptr<ByteStream> stream = ConnectToAny(list, "test", 1000ms, {}, &failure);
  ASSERT_TRUE(stream) << failure.ToString();
  ASSERT_EQ(SendAll(*stream, {"POST / HTTP/1.1\r\n\r\n"}, 1000ms), IoStatus::kOk);
  char buffer[256];
  std::size_t received = 0;
  ASSERT_EQ(ReceiveSome(*stream, buffer, sizeof buffer, &received, 1000ms), IoStatus::kOk);
  // The buffer is not null-terminated, so the text is limited to the bytes received.
  EXPECT_NE(std::string(buffer, received).find("second address"), std::string::npos);
}

// A run's calls look the server's name up once, and again only when its addresses stop taking
// connections: the name may have moved.
TEST(SoapTransportTest, TheServerIsLookedUpOnceUntilItMoves) {
  // Holds two scripts, one for each of the first two posts. It is on the heap so that it can be
  // destroyed in the middle of the test.
  auto first = std::make_unique<ScriptedPeer>(
      std::vector<PeerScript>{{{Ok("one")}}, {{Ok("two")}}});
  ScriptedPeer second({{{Ok("three")}}});
  int serving = first->port();
  int lookups = 0;
  // Stands in for the name lookup, so the host name below never has to resolve. It captures
  // `serving` by reference and therefore returns whichever port is current at the time of the
  // lookup.
  TcpConnector connector([&](const HttpEndpoint&, std::vector<SocketAddress>* addresses) {
    ++lookups;
    *addresses = {Loopback(serving)};
    return Status();
  });
  CSoapSocketTransport transport(5000ms);
  transport.SetEndpoint("http://checkpoint-server.test:8002/DEZServiceEx.asmx");
  transport.UseConnector(&connector);
  // Returns the reason in place of the answer when a post fails, so a mismatch below prints why.
  const auto post = [&] {
    std::string response;
    if (!transport.PostSoapRequest("ZELK.PDA.DEZ.WebService/uploadCar", kBody, &response)) {
      return transport.LastFailure().ToString();
    }
    return response;
  };
  EXPECT_EQ(post(), "one");
  EXPECT_EQ(post(), "two");
  // The second post opened a new connection but used the addresses already known.
  EXPECT_EQ(lookups, 1);
  // Closes the port the known address points to. The next post is refused there, looks the name up
  // again and finds the second peer, all within one call: the caller sees no failure.
  first.reset();
  serving = second.port();
  EXPECT_EQ(post(), "three");
  EXPECT_EQ(lookups, 2);
}

TEST(SoapTransportTest, StopEndsAWaitAtOnce) {
  // A script with nothing to send: the peer takes the request and stays silent.
  ScriptedPeer silent({PeerScript{{}, 0ms, true}});
  std::stop_source stop;
  CSoapSocketTransport transport;  // the full ten seconds per step
  transport.SetEndpoint(silent.Url());
  transport.SetStopToken(stop.get_token());
  std::thread stopper([&] {
    // Waits until the request has arrived, so the stop falls into the wait for the answer and not
    // before the call has begun.
    silent.WaitForRequests(1);
    stop.request_stop();
  });
  std::string response;
  EXPECT_FALSE(transport.PostSoapRequest("a/b", kBody, &response));
  // The join must be reached on each path, as destroying a running std::thread ends the program.
  // That is why the check above is an EXPECT, which goes on after a failure, and not an ASSERT.
  stopper.join();
  // kStopped and not kAnswerTimedOut: the stop ended the wait, not the step time-out.
  EXPECT_EQ(transport.LastFailure().code(), StatusCode::kStopped);
}

// Whatever pieces the bytes come in, the reader gives the same answer.
TEST(HttpAnswerReaderTest, EverySplitGivesTheSameAnswer) {
  // Interim answers such as 100, 102 and 103 are skipped, but 101 is final and what follows it is
  // not read. A repeated length is accepted when the values agree, 204 has no body, and bytes past
  // the announced length (EXTRA) do not reach the body.
  const struct {
    std::string bytes;
    bool complete;  // done before the end of input
    int status;
    std::string body;
  } cases[] = {
      {Ok("hello"), true, 200, "hello"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true, 200, "hi"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1;x\r\nc\r\n0\r\nT: 1\r\n\r\n",
       true, 200, "abc"},
      {"HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbadEXTRA", true, 500, "bad"},
      {"HTTP/1.1 204 No Content\r\n\r\n", true, 204, ""},
      {"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true, 200, "hi"},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", true, 101, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nhiEXTRA", true,
       200, "hi"},
      {"HTTP/1.1 200 OK\r\n\r\nto the end", false, 200, "to the end"},
  };
  for (const auto& c : cases) {
    // Runs from one byte at a time up to the whole answer in a single piece, so each boundary
    // falls between two pieces at least once.
    for (std::size_t split = 1; split <= c.bytes.size(); ++split) {
      HttpAnswerReader reader(1 << 20, 1 << 20);
      for (std::size_t at = 0; at < c.bytes.size(); at += split) {
        // Pieces that come after the answer is complete are fed as well and must change nothing.
        // substr shortens the last piece by itself.
        reader.Feed(std::string_view(c.bytes).substr(at, split));
      }
      // An answer with its own end must be done without being told that input ended. Only the one
      // without a length needs EndOfInput, as nothing else marks its end.
      const auto state = c.complete ? reader.state() : reader.EndOfInput();
      ASSERT_EQ(state, HttpAnswerReader::State::kDone) << c.bytes << " split " << split;
      EXPECT_EQ(reader.status(), c.status);
      EXPECT_EQ(reader.body(), c.body) << c.bytes << " split " << split;
    }
  }
}

TEST(HttpAnswerReaderTest, MalformedAnswersFail) {
  // Among these are a status and a chunk size too large to hold, a chunk of size 1 followed by
  // more data where its CRLF belongs, lengths that disagree, and a length that is empty or has an
  // empty list element.
  for (const std::string bytes :
       {"HTTP/1.1 OK\r\n\r\n", "HTTP/1.1 99999999999999999999 OK\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc",
        "HTTP/1.1 200 OK\r\nContent-Length: 2, 3\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nContent-Length: 2,,2\r\n\r\nab",
        "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nab"}) {
    HttpAnswerReader reader(1 << 20, 1 << 20);
    reader.Feed(bytes);
    EXPECT_EQ(reader.EndOfInput(), HttpAnswerReader::State::kFailed) << bytes;
  }
  // Two different lengths fail as soon as the head is read: state() is checked without EndOfInput,
  // although enough body bytes for either length are there.
  HttpAnswerReader twoLengths(1 << 20, 1 << 20);
  twoLengths.Feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab");
  EXPECT_EQ(twoLengths.state(), HttpAnswerReader::State::kFailed);
  // The first limit is for the head, the second for the body. The announced 9 exceeds 8, so the
  // reader fails on the head alone, before any body byte arrives.
  HttpAnswerReader small(64, 8);
  EXPECT_EQ(small.Feed("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"),
            HttpAnswerReader::State::kFailed);
  // 100 bytes without a line end exceed the head limit of 64, so a peer that never finishes its
  // head cannot make the reader collect without bound.
  HttpAnswerReader endless(64, 1 << 20);
  EXPECT_EQ(endless.Feed(std::string(100, 'x')), HttpAnswerReader::State::kFailed);
}

TEST(SoapTransportTest, StatusClassification) {
  // 202 succeeds with an empty body while 200 needs one, and 201 fails even with a body. The
  // remaining rows fail on the status, on a redirect without a target, on a length too large to
  // take, on a body shorter than announced, or on framing that cannot be read.
  const struct {
    std::string answer;
    bool ok;
    std::string body;
  } cases[] = {
      {Answer("HTTP/1.1 202 Accepted", "Content-Length: 0\r\n", ""), true, ""},
      {Answer("HTTP/1.1 200 OK", "Content-Length: 0\r\n", ""), false, ""},
      {Answer("HTTP/1.1 500 Internal Server Error", "Content-Length: 89\r\n",
              "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/>"
              "</soap:Envelope>"),
       false, ""},
      {Answer("HTTP/1.1 401 Unauthorized", "Content-Length: 0\r\n", ""), false, ""},
      {Answer("HTTP/1.1 201 Created", "Content-Length: 1\r\n", "x"), false, ""},
      {Answer("HTTP/1.1 302 Found", "Content-Length: 0\r\n", ""), false, ""},  // no Location
      {Answer("HTTP/1.1 200 OK", "Content-Length: 99999999999\r\n", ""), false, ""},
      {Answer("HTTP/1.1 200 OK", "Content-Length: 10\r\n", "short"), false, ""},
      {Answer("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "zz\r\n"), false, ""},
      {"HTTP/1.1 OK\r\n\r\n", false, ""},
      {"garbage", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    MemoryConnector peer({{c.answer}});
    std::string response = "untouched";
    EXPECT_EQ(Post(kUrl, &peer, &response), c.ok) << c.answer;
    if (c.ok) {
      // The marker must be gone: the 202 answer sets the response to an empty string.
      EXPECT_EQ(response, c.body);
    }
  }
}

// A redirect to another port of the same host, over TCP: a new connection carries the body again.
TEST(SoapTransportTest, RedirectsResendTheBody) {
  // Created before the first peer because its URL, with the port it listens on, goes into that
  // peer's answer.
  ScriptedPeer target({{{Ok("moved answer")}}});
  ScriptedPeer first({{{Answer("HTTP/1.1 302 Found",
                               "Location: " + target.Url("/other.asmx") +
                                   "\r\nContent-Length: 0\r\n",
                               "")}}});
  std::string response;
  ASSERT_TRUE(Post(first.Url(), nullptr, &response));
  EXPECT_EQ(response, "moved answer");
  ASSERT_EQ(target.requests().size(), 1u);
  const std::string resent = target.requests()[0];
  // rfind with position 0 can match only at the start, so this checks how the request begins.
  EXPECT_EQ(resent.rfind("POST /other.asmx HTTP/1.1\r\n", 0), 0u);
  // The new port is left out of Host too, as in a first request.
  EXPECT_NE(resent.find("Host: 127.0.0.1\r\n"), std::string::npos);
  EXPECT_EQ(resent.substr(resent.size() - kBody.size()), kBody);
}

TEST(SoapTransportTest, RedirectsStayOnTheServersHost) {
  // Never to another host, even one naming the same machine: the record would go where the
  // settings do not point.
  MemoryConnector elsewhere({{Answer("HTTP/1.1 303 See Other",
                                     "Location: http://localhost:8002/x\r\nContent-Length: 0\r\n",
                                     "")},
                             {Ok("answer")}});
  std::string response;
  Status failure;
  EXPECT_FALSE(Post(kUrl, &elsewhere, &response, &failure));
  EXPECT_EQ(failure.ToString(),
            Status(StatusCode::kRedirectToOtherHost).WithHost("localhost").ToString());
  // The second script holds a good answer that was there to be taken; a single request shows that
  // no second connection was used.
  EXPECT_EQ(elsewhere.sent().size(), 1u);

  // A relative Location on the same server, with the connection closed by the answer.
  MemoryConnector same({{Answer("HTTP/1.1 301 Moved", "Location: new.asmx\r\nConnection: close\r\n"
                                                      "Content-Length: 0\r\n", "")},
                        {Ok("relative")}});
  ASSERT_TRUE(Post("http://10.0.0.1:8002/dir/DEZServiceEx.asmx", &same, &response));
  EXPECT_EQ(response, "relative");
  ASSERT_EQ(same.sent().size(), 2u);
  // The relative name replaces the last segment of the request path: /dir/DEZServiceEx.asmx with
  // new.asmx gives /dir/new.asmx.
  EXPECT_EQ(same.sent()[1].rfind("POST /dir/new.asmx HTTP/1.1", 0), 0u);
  // Host and port carry over from the first request, since the Location names neither.
  EXPECT_EQ(same.endpoints()[1], (HttpEndpoint{"10.0.0.1", 8002, "/dir/new.asmx"}));
}

// The server accepted the record: whatever form its answer takes within HTTP, the upload counts
// as accepted, and a redirect never reuses the connection it came on.
TEST(SoapTransportTest, AcceptedInEveryAnswerForm) {
  const std::string length = std::to_string(kAccepted.size());
  // Left without its closing blank line, so each row can add fields of its own and must end the
  // head itself.
  const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /moved.asmx\r\n";
  // One script per expected connection. In the row with unannounced bytes, an answer with result 1
  // waits on the first connection, so reusing that connection would return 1 and not 0. In the
  // interim row with a length, honouring the 9 would swallow the start of the real answer.
  const struct {
    const char* form;
    std::vector<StreamScript> connections;
  } cases[] = {
      {"plain", {{Ok(kAccepted)}}},
      {"100", {{"HTTP/1.1 100 Continue\r\n\r\n", Ok(kAccepted)}}},
      {"102", {{"HTTP/1.1 102 Processing\r\n\r\n" + Ok(kAccepted)}}},
      {"103 with fields",
       {{"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n", Ok(kAccepted)}}},
      {"interim answers in a row",
       {{"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 199 Whatever\r\nX: 1\r\n\r\n", Ok(kAccepted)}}},
      {"interim with a length it cannot have",
       {{"HTTP/1.1 102 Processing\r\nContent-Length: 9\r\n\r\n" + Ok(kAccepted)}}},
      {"length listed twice",
       {{Answer("HTTP/1.1 200 OK", "Content-Length: " + length + ", " + length + "\r\n",
                kAccepted)}}},
      {"length on two lines",
       {{Answer("HTTP/1.1 200 OK",
                "Content-Length: " + length + "\r\nX: 1\r\ncontent-length:" + length + "\r\n",
                kAccepted)}}},
      {"length in every form",
       {{Answer("HTTP/1.1 200 OK",
                "Content-Length: " + length + "," + length + " ,\t" + length +
                    "\r\nContent-Length: " + length + "\r\n",
                kAccepted)}}},
      {"declared utf8", {{Ok(Envelope("utf8", "0"))}}},
      {"declared UTF8", {{Ok(Envelope("UTF8", "0"))}}},
      {"declared latin1", {{Ok(Envelope("latin1", "0"))}}},
      {"declared GB18030", {{Ok(Envelope("GB18030", "0"))}}},
      {"redirect, connection kept open",
       {{redirect + "Content-Length: 0\r\n\r\n"}, {Ok(kAccepted)}}},
      {"redirect, then bytes it did not announce",
       {{redirect + "Content-Length: 0\r\n\r\n", Ok(Envelope("utf-8", "1"))}, {Ok(kAccepted)}}},
      {"redirect from an HTTP/1.0 server",
       {{"HTTP/1.0 301 Moved Permanently\r\nLocation: http://10.0.0.1:8003/x.asmx\r\n"
         "Content-Length: 5\r\n\r\nmoved"},
        {Ok(kAccepted)}}},
      {"redirect closing its connection",
       {{"HTTP/1.1 303 See Other\r\nLocation: moved.asmx\r\nConnection: close\r\n\r\n"},
        {Ok(kAccepted)}}},
      {"two redirects",
       {{redirect + "Content-Length: 0\r\n\r\n"}, {redirect + "Content-Length: 0\r\n\r\n"},
        {"HTTP/1.1 103 Early Hints\r\n\r\n" + Ok(Envelope("utf8", "0"))}}},
  };
  for (const auto& c : cases) {
    MemoryConnector peer(c.connections);
    EXPECT_EQ(Upload(peer), "0") << c.form;
    // As many requests as scripts: each redirect opened one new connection, and no request was
    // sent beyond those.
    EXPECT_EQ(peer.sent().size(), c.connections.size()) << c.form;
    // Each connection carries one POST with the complete envelope, so a redirected upload is
    // neither cut short nor doubled.
    for (const std::string& sent : peer.sent()) {
      EXPECT_EQ(Occurrences(sent, "POST "), 1u) << c.form << ": " << sent;
      EXPECT_TRUE(sent.ends_with("</uploadCar></soap:Body></soap:Envelope>")) << c.form;
    }
  }
}

// What HTTP or XML does not allow stays a failed call, even around an accepting envelope.
TEST(SoapTransportTest, AnswersThatStayFailures) {
  const std::string length = std::to_string(kAccepted.size());
  // One more than the real length. The rows that use it add a space to the body, so enough bytes
  // arrive for either value and the envelope parses both ways: only the disagreement can fail the
  // call.
  const std::string longer = std::to_string(kAccepted.size() + 1);
  const struct {
    const char* form;
    std::vector<StreamScript> connections;
  } cases[] = {
      {"two lengths on one line",
       {{Answer("HTTP/1.1 200 OK", "Content-Length: " + length + ", " + longer + "\r\n",
                kAccepted + " ")}}},
      {"two lengths on two lines",
       {{Answer("HTTP/1.1 200 OK",
                "Content-Length: " + longer + "\r\nContent-Length: " + length + "\r\n",
                kAccepted + " ")}}},
      {"a length and something else",
       {{Answer("HTTP/1.1 200 OK", "Content-Length: " + length + ", x\r\n", kAccepted)}}},
      {"an empty list element",
       {{Answer("HTTP/1.1 200 OK", "Content-Length: " + length + ",\r\n", kAccepted)}}},
      {"101 is not an interim answer",
       {{"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + Ok(kAccepted)}}},
      {"an encoding nobody knows", {{Ok(Envelope("no-such-encoding", "0"))}}},
      {"a redirect to another host",
       {{"HTTP/1.1 302 Found\r\nLocation: http://10.0.0.2:8002/x\r\nContent-Length: 0\r\n\r\n"},
        {Ok(kAccepted)}}},
  };
  for (const auto& c : cases) {
    MemoryConnector peer(c.connections);
    EXPECT_EQ(Upload(peer), "-9") << c.form;
    // In the redirect row a second script offers an accepting answer, so a follow-up request would
    // have been served and counted here.
    EXPECT_EQ(peer.sent().size(), 1u) << c.form;  // never sent again, anywhere
  }
}

// What only a real socket shows: a peer that takes the request and never answers is given up
// after the step time-out, and a port nobody listens on refuses the connection.
TEST(SoapTransportTest, UnansweredOrUnreachableFails) {
  ScriptedPeer silent({PeerScript{{}, 0ms, true}});
  std::string response;
  Status failure;
  // 300 ms per step in place of Post's default of ten seconds keeps this real wait short.
  EXPECT_FALSE(Post(silent.Url(), nullptr, &response, &failure, 300ms));
  EXPECT_EQ(failure.code(), StatusCode::kAnswerTimedOut);

  // Declared outside the block because the number must outlive the peer, whose destruction at the
  // closing brace frees the port.
  int port;
  {
    ScriptedPeer gone({});
    port = gone.port();
  }
  const std::string closed = "127.0.0.1:" + std::to_string(port);
  EXPECT_FALSE(Post("http://" + closed + "/x", nullptr, &response, &failure));
  // The reason names host and port together, which tells the user which address refused.
  EXPECT_EQ(failure.ToString(), Status(StatusCode::kConnectionRefused).WithHost(closed).ToString());
}

TEST(SoapTransportTest, EndpointsThatCannotBeUsedFailBeforeConnecting) {
  // In turn: no host, a scheme other than http, an empty URL, a port above 65535, a space in the
  // host, and a line break that would otherwise put a field of its own into the request head.
  for (const std::string url : {"http://:8001/DEZServiceEx.asmx", "ftp://127.0.0.1/x", "",
                                "http://127.0.0.1:99999/x", "http://a b/x", "http://h\r\nX: y/"}) {
    CSoapSocketTransport transport;
    EXPECT_FALSE(transport.SetEndpoint(url)) << url;
    std::string response;
    // A refused endpoint leaves the transport with nowhere to send, so the post must fail too.
    EXPECT_FALSE(transport.PostSoapRequest("a", "b", &response)) << url;
  }
  HttpEndpoint endpoint;
  // A URL without a port gets 80. The second one below has no path and gets "/", and its
  // upper-case scheme is accepted.
  ASSERT_TRUE(ParseHttpUrl("http://10.1.2.3/DEZServiceEx.asmx", &endpoint));
  EXPECT_EQ(endpoint, (HttpEndpoint{"10.1.2.3", 80, "/DEZServiceEx.asmx"}));
  ASSERT_TRUE(ParseHttpUrl("HTTP://host:8002", &endpoint));
  EXPECT_EQ(endpoint, (HttpEndpoint{"host", 8002, "/"}));
}

}  // namespace
}  // namespace tavrel
