/*
 * Runs HttpDownloadFile against small servers on the loopback address and checks both its answer
 * and what reached the local file. A typical test scripts the peer's bytes, opens an empty file in
 * a temporary folder, fetches into its descriptor and reads the file back by path. Answer and
 * DeflatedZeros build plain and compressed replies, while SilentListener stands for a server that
 * accepts and says nothing. The returned status alone would not do, since a failed fetch may leave
 * part of a body behind.
 */
#include "download/http_download.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdint>

#include <gtest/gtest.h>

#include "support/scripted_peer.h"
#include "support/temp_dir.h"
#include "util/unique_fd.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using test::PeerScript;
using test::ReadFile;
using test::ScriptedPeer;
using test::TempDir;

std::string Answer(const std::string& status, const std::string& body, bool withLength = true) {
  return "HTTP/1.1 " + status + "\r\n" +
         (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" +
         body;
}

// A zlib stream of `zeros` zero bytes in about a 160th of their size: one literal, then matches
// of 258 bytes at distance 1, in one block of fixed Huffman codes.
std::string DeflatedZeros(std::size_t zeros) {
  std::string out = "\x78\x01";  // deflate, 32 KiB window
  std::uint32_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint32_t value, int n) {  // deflate packs bits from the lowest
    // At most 7 bits wait here between calls and n is at most 8, so no more than 15 bits are held
    // and the 32-bit value cannot overflow.
    bits |= value << count;
    for (count += n; count >= 8; count -= 8, bits >>= 8) out.push_back(static_cast<char>(bits));
  };
  const auto code = [&](std::uint32_t value, int n) {  // Huffman codes go highest bit first
    // Goes from the top bit down to bit 0, so that put, which fills bytes from the bottom, still
    // lays down the code's first bit first: 0x30 in 8 bits goes out as 0, 0, 1, 1, 0, 0, 0, 0.
    for (int i = n - 1; i >= 0; --i) put((value >> i) & 1, 1);
  };
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  code(0x30, 8);  // literal 0
  // The literal above gives the matches a byte to copy. zeros must be at least 1, or this
  // subtraction wraps round to a huge count. With 60000, 59999 are left: 232 matches cover 59856
  // of them and 143 literals the rest, which makes 529 bytes with header and checksum.
  std::size_t left = zeros - 1;
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block
  // Fills the last byte with zero bits, because the checksum starts on a byte boundary. When count
  // is 0 that byte is already out and padding would add a stray one.
  if (count > 0) put(0, 8 - count);
  // Adler-32 of zeros: its low half stays 1, its high half counts the bytes.
  const std::uint32_t adler = static_cast<std::uint32_t>(zeros % 65521) << 16 | 1;
  // zlib stores the checksum highest byte first: for 60000 zeros it is EA 60 00 01.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(adler >> shift));
  return out;
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A fresh local file to fetch into.
struct LocalFile {
  explicit LocalFile(const TempDir& dir, const std::string& name = "list.db3")
      : path(dir.File(name)), fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  // Must stay declared before fd: members are initialised in this order and the open uses this
  // path.
  std::string path;
  UniqueFd fd;
};

// A port whose connections the kernel completes and nobody ever reads or answers.
class SilentListener {
 public:
  // Non-blocking, so that the accept loop in Connections ends when the queue is empty instead of
  // waiting.
  SilentListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    // The port stays 0, which lets the kernel choose a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_fd.get(), 8);
    ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x.txt"; }
  // Connections made so far.
  int Connections() {
    // Accepting takes a connection off the queue and the temporary UniqueFd closes it at once, so
    // a second call would count only those made since the first.
    int count = 0;
    while (UniqueFd(::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC)).valid()) ++count;
    return count;
  }

 private:
  UniqueFd m_fd;
  std::uint16_t m_port = 0;
};

TEST(HttpDownloadTest, BlankUrlTouchesNothing) {
  TempDir dir;
  LocalFile local(dir);
  EXPECT_FALSE(HttpDownloadFile(" \t ", local.fd.get()).ok());
  EXPECT_EQ(ReadFile(local.path), "");
}

TEST(HttpDownloadTest, BodyArrivesByteForByteWhateverThePieces) {
  std::string body;
  // Takes the values 0 to 250 in a mixed order and repeats after 251 bytes. As 251 is an odd
  // prime, a shift by a power of two, such as a buffer's size, cannot go unnoticed.
  for (int i = 0; i < 100000; ++i) body.push_back(static_cast<char>(i * 7 % 251));
  const std::string answer = Answer("200 OK", body);
  ScriptedPeer peer({{{answer.substr(0, 5000), answer.substr(5000, 30000), answer.substr(35000)},
                      5ms}});
  TempDir dir;
  LocalFile local(dir);
  // The blanks around the URL have to be dropped and the folder name sent as percent-encoded
  // UTF-8, three bytes to a character here.
  ASSERT_TRUE(HttpDownloadFile("  " + peer.Url("/20130521/黑名单/Drug.txt") + " ", local.fd.get()).ok());
  EXPECT_EQ(ReadFile(local.path), body);
  const std::string request = peer.requests().at(0);
  EXPECT_EQ(request.rfind("GET /20130521/%E9%BB%91%E5%90%8D%E5%8D%95/Drug.txt HTTP/1.0\r\n", 0),
            0u)
      << request;
}

TEST(HttpDownloadTest, OnlyAWholeNonEmptyTwoHundredCounts) {
  const struct {
    std::vector<std::string> pieces;
    bool ok;
    std::string written;  // what reached the local file
  } cases[] = {
      {{Answer("404 Not Found", "missing")}, false, ""},
      {{Answer("204 No Content", "", false)}, false, ""},
      {{Answer("500 Error", "x")}, false, ""},
      {{Answer("200 OK", "")}, false, ""},  // would replace a good list with nothing
      {{Answer("200 OK", "", false)}, false, ""},
      {{Answer("200 OK", "whole")}, true, "whole"},
      {{Answer("200 OK", "until close", false)}, true, "until close"},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly part"}, false, "only part"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    LocalFile local(dir);
    ScriptedPeer peer({{c.pieces}});
    EXPECT_EQ(HttpDownloadFile(peer.Url("/x.txt"), local.fd.get()).ok(), c.ok) << c.pieces[0];
    // Error bodies such as "missing" must stay out of the file, but the short 200 leaves its 9 of
    // 1000 bytes there: what has arrived is written, and only the returned status tells the caller
    // not to use it.
    EXPECT_EQ(ReadFile(local.path), c.written) << c.pieces[0];
  }
}

TEST(HttpDownloadTest, RedirectIsFollowed) {
  // Has to exist before the first peer, whose Location header needs its port.
  ScriptedPeer target({{{Answer("200 OK", "moved")}}});
  ScriptedPeer first({{{"HTTP/1.1 302 Found\r\nLocation: " + target.Url("/y.txt") +
                        "\r\nContent-Length: 0\r\n\r\n"}}});
  TempDir dir;
  LocalFile local(dir);
  ASSERT_TRUE(HttpDownloadFile(first.Url("/x.txt"), local.fd.get()).ok());
  EXPECT_EQ(ReadFile(local.path), "moved");
}

TEST(HttpDownloadTest, ACompressedAnswerIsStoredDecoded) {
  const std::string gzipped(
      "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\x2B\xC9\x48\x55\xC8\xC9\x2C\x2E\x51\xC8\x2C"
      "\x29\x4E\xCD\x49\x03\x00\xC3\x13\x89\xCF\x0F\x00\x00\x00",
      35);
  ScriptedPeer peer({{{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 35\r\n\r\n" +
                       gzipped}}});
  TempDir dir;
  LocalFile local(dir);
  ASSERT_TRUE(HttpDownloadFile(peer.Url("/x.txt"), local.fd.get()).ok());
  EXPECT_EQ(ReadFile(local.path), "the list itself");
  // Decoded, though never offered.
  EXPECT_EQ(Lowered(peer.requests()[0]).find("accept-encoding"), std::string::npos)
      << peer.requests()[0];
  // '#' and '?' from a path prefix stay in the path.
  EXPECT_NE(peer.requests()[0].find("GET /x.txt HTTP"), std::string::npos);
  EXPECT_EQ(EncodeUrlForWire("http://h:1/a#b?c/黑"), "http://h:1/a%23b%3Fc/%E9%BB%91");
}

TEST(HttpDownloadTest, NoMoreThanTheBoundIsWrittenHoweverTheBodyComes) {
  constexpr std::uint64_t kBound = 64 * 1024;
  const std::string full(kBound, 'b');
  // Content-Length here is the compressed size: 60000 zeros are announced as 529 bytes, so the
  // header does not tell how much will be written.
  const auto deflated = [](std::size_t zeros) {
    const std::string body = DeflatedZeros(zeros);
    return "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const struct {
    const char* what;
    std::string answer;
    bool ok;
    std::size_t written;  // bytes, or at most this many when the fetch fails
  } cases[] = {
      {"as large as the bound", Answer("200 OK", full), true, kBound},
      {"past the bound, no length", Answer("200 OK", full + "b", false), false, kBound},
      {"announced past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\nbbbb", false,
       0},
      {"deflated within the bound", deflated(60000), true, 60000},
      {"deflated 64 MiB", deflated(64 << 20), false, kBound},
  };
  for (const auto& c : cases) {
    TempDir dir;
    LocalFile local(dir);
    ScriptedPeer peer({{{c.answer}}});
    HttpDownloadOptions options;
    options.maxBytes = kBound;
    EXPECT_EQ(HttpDownloadFile(peer.Url("/x.txt"), local.fd.get(), options).ok(), c.ok) << c.what;
    const std::string written = ReadFile(local.path);
    if (c.ok) {
      EXPECT_EQ(written.size(), c.written) << c.what;
      EXPECT_EQ(written.find_first_not_of(written.substr(0, 1)), std::string::npos) << c.what;
    } else {
      // How much got out before a failure is left open, up to the limit. For the row announcing
      // 70000 bytes that limit is 0, so the fetch must give up before it writes anything.
      EXPECT_LE(written.size(), c.written) << c.what;
    }
  }
}

TEST(HttpDownloadTest, FailuresOfPlaceAndPeer) {
  TempDir dir;
  {
    test::WriteFile(dir.File("read-only"), "");
    // Opened for reading only, so a write fails because of the descriptor's mode, even for root.
    const UniqueFd readOnly(::open(dir.File("read-only").c_str(), O_RDONLY | O_CLOEXEC));
    ScriptedPeer peer({{{Answer("200 OK", "body")}}});
    EXPECT_EQ(HttpDownloadFile(peer.Url("/x.txt"), readOnly.get()).code(),
              StatusCode::kDownloadWriteFailed);
  }
  {
    // Answers the head, then never another byte while the fetch waits.
    ScriptedPeer peer({{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", ""}, 1min}});
    HttpDownloadOptions options;
    options.stallTimeoutSeconds = 1;
    LocalFile local(dir, "stalled");
    const Status stalled = HttpDownloadFile(peer.Url("/x.txt"), local.fd.get(), options);
    EXPECT_EQ(stalled.code(), StatusCode::kDownloadStalled);
    EXPECT_EQ(stalled.number(), 1);
  }
  int port;
  {
    ScriptedPeer gone({});
    // The number outlives the peer, which is destroyed at the end of this block, so the connection
    // tried below finds no listener.
    port = gone.port();
  }
  LocalFile local(dir, "g");
  EXPECT_EQ(HttpDownloadFile("http://127.0.0.1:" + std::to_string(port) + "/x", local.fd.get()).code(),
            StatusCode::kNoConnection);
  EXPECT_EQ(HttpDownloadFile("not a url", local.fd.get()).code(), StatusCode::kNoServerAddress);
  ScriptedPeer missing({{{Answer("404 Not Found", "gone")}}});
  const Status refused = HttpDownloadFile(missing.Url("/x.txt"), local.fd.get());
  EXPECT_EQ(refused.code(), StatusCode::kHttpStatus);
  EXPECT_EQ(refused.http(), 404);
}

TEST(HttpDownloadTest, ServerThatNeverAnswersIsAskedOnce) {
  SilentListener silent;
  HttpDownloadOptions options;
  options.stallTimeoutSeconds = 1;
  TempDir dir;
  LocalFile local(dir);
  EXPECT_FALSE(HttpDownloadFile(silent.Url(), local.fd.get(), options).ok());
  // Connections wait in the kernel's queue until now, so a retry during the fetch would show up as
  // 2.
  EXPECT_EQ(silent.Connections(), 1);
}

TEST(HttpDownloadTest, StopRequestEndsTheTransfer) {
  // The rest of the body would come after the pause and make the fetch succeed.
  ScriptedPeer peer({{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", "cd"}, 1min}});
  std::stop_source stop;
  HttpDownloadOptions options;
  options.stop = stop.get_token();
  // Asks to stop from inside the transfer, at the first progress report. It refers to stop, which
  // therefore must outlive the call.
  options.progress = [&stop](std::int64_t, std::int64_t) { stop.request_stop(); };
  TempDir dir;
  LocalFile local(dir);
  EXPECT_EQ(HttpDownloadFile(peer.Url("/x.txt"), local.fd.get(), options).code(), StatusCode::kStopped);
}

}  // namespace
}  // namespace tavrel
