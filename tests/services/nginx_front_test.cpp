// The shipped front (deploy/nginx.conf) on 127.0.0.1, with real servers on one
// PostgreSQL database behind it: players spread over the servers, requests moved off
// a server killed mid-run, slow clients held by the front, never by a server.
#ifdef HM_HOLLOWMERE
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LocalServer.h"
#include "ServiceCalls.h"
#include "ServiceProcesses.h"
#include "TestDatabase.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using servicecalls::Call;
using servicecalls::Reply;

class NginxFrontTest : public ::testing::Test {
 protected:
  NginxFrontTest() : db(hmtest::Backend::Postgres) {}
  void SetUp() override {
    HM_NEED_DATABASE(db);
    served = db.Folder() / "served";
    fs::create_directories(served);
    std::ofstream(served / "config.json") << "{}";
    std::ofstream(served / "leaderboards.json") << R"({"leaderboards": ["BestScore"]})";
    fs::create_directories(db.Folder() / "front");
  }
  // `count` servers on the test's database, and the front before them.
  void Start(int count) {
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
      servers.push_back(std::make_unique<hmtest::ServeProcess>(HM_HOLLOWMERE, served,
                                                               std::vector<std::string>{"--db", db.where, "--trust-proxy", "127.0.0.1"}));
      ASSERT_GT(servers.back()->Port(), 0) << servers.back()->Output();
      ports.push_back(servers.back()->Port());
    }
    front = std::make_unique<hmtest::NginxFront>(hmtest::ReadFileText(HM_SOURCE_DIR "/deploy/nginx.conf"), ports,
                                                 db.Folder() / "front");
    ASSERT_GT(front->Port(), 0) << front->Log();
  }
  void TearDown() override {
    front.reset();
    servers.clear();
  }
  std::string SignIn() {
    const Reply r = Call(front->Port(), "POST", "/v1/services/players", "{}");
    EXPECT_EQ(r.status, 201);
    return r.body.is_object() ? r.body.value("token", "") : "";
  }
  Reply Submit(const std::string& token, int score) {
    return Call(front->Port(), "POST", "/v1/services/scores", json{{"leaderboard", "BestScore"}, {"score", score}}.dump(),
                token);
  }

  hmtest::TestDatabase db;
  fs::path served;
  std::vector<std::unique_ptr<hmtest::ServeProcess>> servers;
  std::unique_ptr<hmtest::NginxFront> front;
};

TEST_F(NginxFrontTest, SpreadsPlayersAndMovesRequestsOffAKilledServer) {
  Start(2);
  std::vector<std::string> players;
  for (int i = 0; i < 12; ++i) players.push_back(SignIn());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Submit(players[i], i).status, 200) << i;
  // Both servers took a share.
  const std::string stored = "POST /v1/services/scores 200";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (servers[0]->Lines(stored) + servers[1]->Lines(stored) < 12 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (auto& s : servers) EXPECT_GT(s->Lines(stored), 0) << s->Output();

  servers[0]->Kill();
  // Whatever the front picks, every request is answered by the live server: a GET
  // once the dead one fails, a POST since it never reached it.
  for (int i = 0; i < 12; ++i) {
    const Reply board = Call(front->Port(), "GET", "/v1/services/leaderboards", {}, players[i]);
    ASSERT_EQ(board.status, 200) << i;
    // Last: those after it scored more before, those before it just now.
    EXPECT_EQ(board.body["leaderboards"][0]["you"], (json{{"best", i}, {"rank", 12}})) << i;
    EXPECT_EQ(Submit(players[i], 100 + i).status, 200) << i;
  }
  const Reply top = Call(front->Port(), "GET", "/v1/services/leaderboards");
  ASSERT_EQ(top.status, 200);
  EXPECT_EQ(top.body["leaderboards"][0]["top"][0]["score"], 111);
  // Every worker of the shipped count shares what it learnt: the dead server is tried
  // once or so, not once per worker.
  const std::string log = front->Log();
  int refused = 0;
  for (std::size_t at = 0; (at = log.find("connect() failed", at)) != std::string::npos; ++at) ++refused;
  EXPECT_LE(refused, 2) << log;
}

// A server that hangs (stopped, not dead) is left for the next one within the time the
// front gives a request to move on: a GET is answered, not timed out.
TEST_F(NginxFrontTest, AGetMovesOffAServerThatHangs) {
  Start(2);
  const std::string token = SignIn();
  ASSERT_EQ(Submit(token, 5).status, 200);
  servers[0]->Pause();
  for (int i = 0; i < 3; ++i) {
    const Reply board = Call(front->Port(), "GET", "/v1/services/leaderboards", {}, token);
    EXPECT_EQ(board.status, 200) << i;
  }
  servers[0]->Resume();
}

// The shipped front's timeouts agree with the servers' own: an idle connection is let go
// by the front before a server closes it (at its 10 s header deadline, so a request sent
// on it at that moment would fail), a server's 503 for a stalled database (within 5 s)
// arrives before the front gives up on the server, and giving up leaves time to move on.
TEST_F(NginxFrontTest, TheShippedTimeoutsAgreeWithTheServers) {
  const std::string shipped = hmtest::ReadFileText(HM_SOURCE_DIR "/deploy/nginx.conf");
  // The first directive of that name from `from` on, in seconds; -1 when there is none.
  const auto seconds = [&](const std::string& directive, std::size_t from = 0) {
    for (std::size_t p = shipped.find(directive + " ", from); p != std::string::npos; p = shipped.find(directive + " ", p + 1)) {
      const auto lineStart = shipped.rfind('\n', p) + 1;
      if (shipped.find_first_not_of(' ', lineStart) != p) continue;  // a mention in a comment
      return std::atof(shipped.c_str() + p + directive.size() + 1);
    }
    return -1.0;
  };
  const std::size_t upstream = shipped.find("upstream hollowmere {");
  ASSERT_NE(upstream, std::string::npos);
  const double idle = seconds("keepalive_timeout", upstream);
  EXPECT_GT(idle, 0);
  EXPECT_LT(idle, 10) << "the front keeps idle connections to the servers past their 10 s";
  const double read = seconds("proxy_read_timeout"), moveOn = seconds("proxy_next_upstream_timeout");
  EXPECT_GT(read, 5) << "the front gives up before a server's own 503";
  EXPECT_GT(moveOn, read) << "no time is left to move a request on after a read timeout";
  EXPECT_NE(shipped.find("    zone hollowmere "), std::string::npos) << "the servers' state is per worker";
}

// Clients that send half a request and stall: the front reads requests whole before
// a server sees them, so the servers stay free for everyone else.
TEST_F(NginxFrontTest, HoldsSlowClientsAwayFromTheServers) {
  Start(1);
  const std::string token = SignIn();
  std::vector<int> stalled;
  for (int i = 0; i < 40; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(front->Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string half = "POST /v1/services/scores HTTP/1.1\r\nHost: front\r\nContent-Length: 60\r\n\r\n{\"leader";
    ASSERT_EQ(::send(fd, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
    stalled.push_back(fd);
  }
  // A body past the servers' limit is refused at the front.
  const Reply big = Call(front->Port(), "POST", "/v1/services/scores", std::string(70 * 1024, ' '), token);
  EXPECT_EQ(big.status, 413);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Submit(token, i).status, 200) << i;
  ASSERT_TRUE(servers[0]->AwaitLines("POST /v1/services/scores 200", 5)) << servers[0]->Output();
  EXPECT_EQ(servers[0]->Lines("POST /v1/services/scores 413"), 0) << servers[0]->Output();
  // The front opened no connection to the server for any stalled request: only its
  // few kept-alive ones for the requests that came whole.
  EXPECT_LT(hmtest::EstablishedTo(servers[0]->Port()), 10);
  for (int fd : stalled) ::close(fd);
}

}  // namespace
}  // namespace hollowmere
#endif
