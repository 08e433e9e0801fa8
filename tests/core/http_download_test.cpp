#include "download/http_download.h"

#include <gtest/gtest.h>

#include "support/scripted_peer.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using test::PathExists;
using test::PeerScript;
using test::ReadFile;
using test::ScriptedPeer;
using test::TempDir;
using test::WriteFile;

std::string Answer(const std::string& status, const std::string& body, bool withLength = true) {
  return "HTTP/1.1 " + status + "\r\n" +
         (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" +
         body;
}

TEST(HttpDownloadTest, BlankInputsTouchNothing) {
  TempDir dir;
  EXPECT_FALSE(HttpDownloadFile(" \t ", dir.File("x")));
  EXPECT_FALSE(HttpDownloadFile("http://127.0.0.1:1/x", "  \n"));
  EXPECT_FALSE(PathExists(dir.File("x")));
}

TEST(HttpDownloadTest, BodyArrivesByteForByteWhateverThePieces) {
  std::string body;
  for (int i = 0; i < 100000; ++i) body.push_back(static_cast<char>(i * 7 % 251));
  const std::string answer = Answer("200 OK", body);
  ScriptedPeer peer({{{answer.substr(0, 5000), answer.substr(5000, 30000), answer.substr(35000)},
                      5ms}});
  TempDir dir;
  ASSERT_TRUE(HttpDownloadFile("  " + peer.Url("/20130521/黑名单/Drug.txt") + " ",
                               " " + dir.File("Drug.db3") + "\t"));
  EXPECT_EQ(ReadFile(dir.File("Drug.db3")), body);
  const std::string request = peer.requests().at(0);
  EXPECT_EQ(request.rfind("GET /20130521/%E9%BB%91%E5%90%8D%E5%8D%95/Drug.txt HTTP/1.0\r\n", 0),
            0u)
      << request;
}

TEST(HttpDownloadTest, OnlyAWholeTwoHundredMakesAFile) {
  TempDir dir;
  const std::string local = dir.File("list.db3");
  const struct {
    std::vector<std::string> pieces;
    bool ok;
    std::string file;  // what the local file holds afterwards
  } cases[] = {
      {{Answer("404 Not Found", "missing")}, false, "old copy"},
      {{Answer("204 No Content", "", false)}, false, "old copy"},
      {{Answer("500 Error", "x")}, false, "old copy"},
      {{Answer("200 OK", "")}, true, ""},
      {{Answer("200 OK", "whole")}, true, "whole"},
      {{Answer("200 OK", "until close", false)}, true, "until close"},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly part"}, false, "only part"},
  };
  for (const auto& c : cases) {
    WriteFile(local, "old copy");
    ScriptedPeer peer({{c.pieces}});
    EXPECT_EQ(HttpDownloadFile(peer.Url("/x.txt"), local), c.ok) << c.pieces[0];
    EXPECT_EQ(ReadFile(local), c.file) << c.pieces[0];
  }
}

TEST(HttpDownloadTest, RedirectIsFollowed) {
  ScriptedPeer target({{{Answer("200 OK", "moved")}}});
  ScriptedPeer first({{{"HTTP/1.1 302 Found\r\nLocation: " + target.Url("/y.txt") +
                        "\r\nContent-Length: 0\r\n\r\n"}}});
  TempDir dir;
  ASSERT_TRUE(HttpDownloadFile(first.Url("/x.txt"), dir.File("f")));
  EXPECT_EQ(ReadFile(dir.File("f")), "moved");
}

TEST(HttpDownloadTest, FailuresOfPlaceAndPeer) {
  TempDir dir;
  {
    ScriptedPeer peer({{{Answer("200 OK", "body")}}});
    EXPECT_FALSE(HttpDownloadFile(peer.Url("/x.txt"), dir.File("no/such/folder/f")));
  }
  {
    // Answers the head, then never another byte.
    ScriptedPeer peer({{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", ""}, 3000ms}});
    HttpDownloadOptions options;
    options.stallTimeoutSeconds = 1;
    EXPECT_FALSE(HttpDownloadFile(peer.Url("/x.txt"), dir.File("stalled"), options));
  }
  int port;
  {
    ScriptedPeer gone({});
    port = gone.port();
  }
  EXPECT_FALSE(HttpDownloadFile("http://127.0.0.1:" + std::to_string(port) + "/x", dir.File("g")));
  EXPECT_FALSE(PathExists(dir.File("g")));
  EXPECT_FALSE(HttpDownloadFile("not a url", dir.File("h")));
  EXPECT_FALSE(PathExists(dir.File("h")));
}

}  // namespace
}  // namespace tavrel
