// A real hollowmere-serve process on 127.0.0.1 against clients that are slow, endless or
// many, spoken to over raw sockets: each limit refused at once with its status, the
// server's memory (its VmHWM, read from outside) bounded whatever a client sends, slow
// connections held without keeping anyone else waiting, and no link followed out of DIR.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"

// Each test lays out a folder, spawns the server on it as a child process, then writes requests
// byte for byte and checks the answers. The fixture's Start gives the test a process whose port
// was read from its log, and Connections are opened to that port. Received bytes gather in a
// connection's buffer, from which Read cuts one answer at a time, so answers that arrive together
// are still told apart. Links that need the server's database are made only after a first sign-in
// has created it.
extern char** environ;

namespace hollowmere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a connection may cost the server at most, in growth of its peak resident memory
// (generous: the server's own limits keep it near 20 KiB of buffer per connection).
constexpr long kMemoryBoundKiB = 16 * 1024;

// hollowmere-serve DIR --port 0 [extra...], its output in a file; killed when the fixture goes.
class ServerProcess {
 public:
  // `launcher` runs the server (prlimit with its options, say).
  ServerProcess(const fs::path& dir, const fs::path& log, std::vector<std::string> extra = {},
                std::vector<std::string> launcher = {})
      : log_(log) {
    std::vector<std::string> args = launcher;
    for (const char* a : {HM_SERVE_PROGRAM, "serve"}) args.emplace_back(a);
    for (const char* a : {"--port", "0", "--stop-after", "300"}) args.emplace_back(a);
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(launcher.size()) + 2, dir.string());
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && port_ == 0 && Clock::now() < deadline) {
      std::ifstream in(log);
      std::string line;
      if (std::getline(in, line) && line.rfind("serving ", 0) == 0 && line.rfind(':') != std::string::npos)
        port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
      else
        std::this_thread::sleep_for(milliseconds(5));
    }
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int Port() const { return port_; }
  // The port of the line starting with `lead` in its output (":PORT" after it), once it
  // is there; 0 when it never comes.
  int PortAfter(const std::string& lead) const {
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);)
        if (line.rfind(lead, 0) == 0) {
          const auto colon = line.find(':', line.find("//"));
          return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return 0;
  }
  // A line of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
  long StatusKiB(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// One TCP connection to the server, closed when it goes.
class Connection {
 public:
  // From 127.0.0.1, or the loopback address `from` names.
  explicit Connection(int port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &source.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

  bool Open() const { return fd_ >= 0; }
  // False once the server has closed the connection.
  bool Send(std::string_view data) {
    // send may take only part of the data, so what is left goes round again.
    while (!data.empty()) {
      pollfd p{fd_, POLLOUT, 0};
      // Each piece waits up to 5 s for room, so a server that has stopped reading also gives
      // false.
      if (::poll(&p, 1, 5000) <= 0) return false;
      // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
      // and end the whole test program.
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  struct Answer {
    int status = 0;  // 0: none within the time
    std::string head, body;
  };
  // One answer: its head, then as many bytes as its Content-Length says.
  Answer Read(milliseconds within) {
    const auto deadline = Clock::now() + within;
    Answer a;
    for (;;) {
      const auto end = seen_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string head = seen_.substr(0, end);
        std::size_t length = 0;
        if (const auto at = head.find("Content-Length: "); at != std::string::npos)
          length = std::stoul(head.substr(at + 16));
        if (seen_.size() >= end + 4 + length) {
          a.status = std::atoi(head.c_str() + 9);
          a.head = head;
          a.body = seen_.substr(end + 4, length);
          seen_.erase(0, end + 4 + length);
          return a;
        }
      }
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !Receive(static_cast<int>(left))) return a;
    }
  }

  // True when the server closes the connection within the time.
  bool ClosedWithin(milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      // Nothing to read yet: back to the top, where the deadline decides.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      // Both an orderly close (0) and a reset (negative) count as closed. Data that arrives first
      // is thrown away, so an answer sent just before the close can't be read afterwards.
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
  }

  // Sends `head`, then `more()` again and again until an answer comes or `maxBytes` went;
  // the answer, read for up to 5 s once it starts or the server stops reading.
  Answer Flood(const std::string& head, const std::function<std::string()>& more, std::size_t maxBytes,
               std::size_t& sent) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // The socket is non-blocking from here on, so a send that finds no room returns at once and
    // the loop can go on watching for an answer.
    std::string pending = head;
    sent = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // The limit is checked between sends, so the total can pass maxBytes by less than one piece.
    while (sent < maxBytes && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) break;  // the server neither reads nor answers
      // An answer or a hang-up ends the flood before another byte is sent, which keeps `sent`
      // close to what the server took before refusing.
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) break;
      // The next piece is made only when the last has gone completely, so a partial send never
      // breaks the framing of a chunk or header.
      if (pending.empty()) pending = more();
      const ssize_t n = ::send(fd_, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) break;
      // Counts the head too, and bytes the system has accepted, which the server may not have read
      // yet.
      sent += static_cast<std::size_t>(n);
      pending.erase(0, static_cast<std::size_t>(n));
    }
    // Reached after a failed send as well, since the server may have answered before it closed.
    return Read(milliseconds(5000));
  }

 private:
  // Does one recv of up to 16 KiB into the buffer. False stands alike for a timeout, a close and
  // an error.
  bool Receive(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buffer[16384];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  // Bytes received but not yet returned by Read; they may run into the next answer.
  std::string seen_;
};

class HostileClients : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Served());
    Write("served/config.json", R"({"IsShowMoreGames": true})");
    Write("served/leaderboards.json", R"({"leaderboards": ["BestScore"]})");
    Write("served/a.txt", "hello");
  }
  fs::path Served() const { return dir.path() / "served"; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
  }
  std::unique_ptr<ServerProcess> Start(std::vector<std::string> extra = {}, std::vector<std::string> launcher = {}) {
    auto server = std::make_unique<ServerProcess>(Served(), dir.path() / "log.txt", std::move(extra), std::move(launcher));
    EXPECT_GT(server->Port(), 0);
    return server;
  }

  test::TempFolder dir{"hm-hostile"};
};

// The path goes in exactly as given, so broken escapes and ".." reach the server untouched.
std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

TEST_F(HostileClients, FiveHundredSlowConnectionsAreHeldWhileOthersAreAnsweredAtOnce) {
  const auto server = Start();
  const int port = server->Port();
  std::vector<Connection> slow;
  for (int i = 0; i < 500; ++i) {
    slow.emplace_back(port);
    ASSERT_TRUE(slow.back().Open()) << i;
    // The head stops inside a header's value, so the request can't be complete and the server has
    // to go on waiting.
    ASSERT_TRUE(slow.back().Send("GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")) << i;
  }
  for (int round = 0; round < 10; ++round) {
    for (Connection& c : slow) c.Send("a");  // each slow one drips another byte
    Connection quick(port);
    ASSERT_TRUE(quick.Send(Get("/a.txt")));
    const auto asked = Clock::now();
    // A server whose workers were all tied up by the slow clients would miss this one second.
    const auto answer = quick.Read(milliseconds(1000));
    EXPECT_EQ(answer.status, 200) << "round " << round << ", after "
                                  << std::chrono::duration_cast<milliseconds>(Clock::now() - asked).count() << " ms";
    EXPECT_EQ(answer.body, "hello");
  }
  // Every slow one was held open all along: each finishes its request and is answered.
  int answered = 0;
  // Ends the header's value and the head together, turning each "X-Slow: aaaaaaaaaa" into a whole
  // request.
  for (Connection& c : slow) c.Send("\r\n\r\n");
  // One deadline is shared by all 500, so the wait is about 10 s in total and not 10 s for each.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (Connection& c : slow)
    answered += c.Read(std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(deadline - Clock::now())))
                    .status == 200;
  EXPECT_EQ(answered, 500);
}

TEST_F(HostileClients, AClientThatDripsIsDroppedAtItsDeadlineWhateverItsPace) {
  const auto server = Start({"--header-timeout", "1", "--body-timeout", "1"});
  // Neither request can complete by itself: at a byte every 100 ms, 6 s bring about 60 of the 1000
  // body bytes promised.
  struct Case {
    const char* what;
    std::string head;
  } cases[] = {
      {"headers", "GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "},
      {"a body", "POST /v1/config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{"},
  };
  for (const Case& c : cases) {
    Connection drip(server->Port());
    ASSERT_TRUE(drip.Send(c.head)) << c.what;
    const auto start = Clock::now();
    bool closed = false;
    // The steady drip is the point: a limit on idle time alone would start afresh with each byte
    // and never fire.
    while (!closed && Clock::now() - start < std::chrono::seconds(6)) {
      drip.Send(" ");
      closed = drip.ClosedWithin(milliseconds(100));
    }
    EXPECT_TRUE(closed) << c.what << " dripped for 6 s and was still open";
    // Allows 100 ms below the 1 s limit, because this clock starts after the head was sent and the
    // server's may have started earlier.
    EXPECT_GE(Clock::now() - start, milliseconds(900)) << c.what << ": closed before its deadline";
  }
}

TEST_F(HostileClients, EndlessRequestsAreRefusedAtOnceAndTheServerStaysSmall) {
  const auto server = Start();
  {
    Connection warm(server->Port());  // the server's first request, so its threads are up
    ASSERT_TRUE(warm.Send(Get("/a.txt")));
    ASSERT_EQ(warm.Read(milliseconds(5000)).status, 200);
  }
  const std::string kib(1024, 'x');
  // Shared by reference with the first case's lambda, so that each header it makes has a new name.
  int line = 0;
  // Chunk sizes are hexadecimal: 400 is 1024, the length of kib. The last case announces 7fffffff,
  // or 2147483647 bytes, in one chunk, so the refusal has to come before that chunk ends.
  struct Case {
    const char* what;
    std::string head;
    std::function<std::string()> more;
    int status;
  } cases[] = {
      {"endless headers", "GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n",
       [&] { return "X-Fill-" + std::to_string(++line) + ": " + kib + "\r\n"; }, 431},
      {"an endless request line", "GET /", [&] { return kib; }, 414},
      {"an endless chunked body to the configuration",
       "POST /v1/config HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       [&] { return "400\r\n" + kib + "\r\n"; }, 413},
      {"an endless chunked body to the scores",
       "POST /v1/services/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       [&] { return "400\r\n" + kib + "\r\n"; }, 413},
      {"an endless chunk", "POST /v1/config HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\n",
       [&] { return kib; }, 413},
  };
  for (const Case& c : cases) {
    // Compares the current size now with the peak afterwards, so memory taken and given back in
    // between still counts: 9000 KiB before and a peak of 12000 is a growth of 3000, under the
    // 16384 allowed.
    const long before = server->StatusKiB("VmRSS");
    ASSERT_GT(before, 0);
    Connection hostile(server->Port());
    std::size_t sent = 0;
    const auto answer = hostile.Flood(c.head, c.more, 64u << 20, sent);
    EXPECT_EQ(answer.status, c.status) << c.what << " (" << sent << " bytes sent)";
    EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << c.what << ": " << answer.body;
    // The margin is wide because socket buffers on both sides accept bytes the server never reads.
    EXPECT_LT(sent, 8u << 20) << c.what << ": the server read on long after its limit";
    const long growth = server->StatusKiB("VmHWM") - before;
    EXPECT_LT(growth, kMemoryBoundKiB) << c.what << ": the server grew by " << growth << " KiB";
  }
}

TEST_F(HostileClients, EveryLimitIsAnsweredAtOnceWithItsStatus) {
  const auto server = Start();
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a request line past 8 KiB", Get("/" + std::string(9000, 'a')), 414},
      {"a request line past 8 KiB, its headers not ended", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n", 414},
      {"one header past 16 KiB", "GET /a.txt HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(17000, 'b') + "\r\n\r\n", 431},
      // "Host: x\r\n" and "X-Big: ...\r\n": 18 bytes and the value, against 16384.
      {"header lines of 16384 bytes", "GET /a.txt HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(16366, 'b') + "\r\n\r\n", 200},
      {"header lines of 16385 bytes", "GET /a.txt HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(16367, 'b') + "\r\n\r\n", 431},
      {"a line of 8000 bytes and 9000 bytes of headers",
       "GET /" + std::string(7984, 'a') + " HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n", 404},
      {"a line of 4000 bytes and 16000 bytes of headers",
       "GET /" + std::string(3984, 'a') + " HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(16000, 'b') + "\r\n\r\n", 404},
      {"101 headers", [] {
         std::string r = "GET /a.txt HTTP/1.1\r\nHost: x\r\n";
         for (int i = 0; i < 100; ++i) r += "X-" + std::to_string(i) + ": 1\r\n";
         return r + "\r\n";
       }(), 431},
      {"a huge length to the scores", "POST /v1/services/scores HTTP/1.1\r\nHost: x\r\n" + json +
                                          "Content-Length: 1000000000000\r\n\r\n", 413},
      {"a length past 64 KiB to the configuration", "POST /v1/config HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n",
       413},
      {"a body past 4 KiB to the sign-in", "POST /v1/services/players HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n",
       413},
      {"chunks past 4 KiB to the scores", "POST /v1/services/scores HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                          "1000\r\n" + std::string(4096, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n", 413},
      {"a body on a GET", "GET /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413},
      {"no length to the scores", "POST /v1/services/scores HTTP/1.1\r\nHost: x\r\n" + json + "\r\n", 411},
      {"no length to the configuration", "POST /v1/config HTTP/1.1\r\nHost: x\r\n\r\n", 411},
      {"no length to the service's sign-in", "POST /v1/services/players HTTP/1.1\r\nHost: x\r\n\r\n", 201},
      {"no length to the sign-in", "POST /v1/players HTTP/1.1\r\nHost: x\r\n\r\n", 201},
      {"not HTTP", "HELLO\r\n\r\n", 400},
      {"a broken escape", Get("/a%zz.txt"), 400},
      {"an escaped NUL", Get("/a.txt%00.png"), 400},
      {"a bad length", "POST /v1/config HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
      {"another method", "DELETE /a.txt HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"another method with a body", "PUT /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 405},
  };
  for (const Case& c : cases) {
    Connection client(server->Port());
    ASSERT_TRUE(client.Send(c.request)) << c.what;
    const auto answer = client.Read(milliseconds(2000));
    EXPECT_EQ(answer.status, c.status) << c.what;
    if (c.status >= 400)
      EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << c.what << ": " << answer.body;
    else
      EXPECT_FALSE(answer.body.empty()) << c.what;
  }
  // A refusal that read the whole request keeps the connection for the next one.
  Connection client(server->Port());
  ASSERT_TRUE(client.Send("POST /v1/config HTTP/1.1\r\nHost: x\r\n\r\n" + Get("/a.txt")));
  EXPECT_EQ(client.Read(milliseconds(2000)).status, 411);
  EXPECT_EQ(client.Read(milliseconds(2000)).status, 200);
}

// A connection refused at once: an answer of 503 or the connection closed, not silence.
bool RefusedAtOnce(Connection& c) {
  const auto answer = c.Read(milliseconds(2000));
  return answer.status == 503 || (answer.status == 0 && c.ClosedWithin(milliseconds(100)));
}

TEST_F(HostileClients, OneAddressHoldsNoMoreThanItsShareOfConnections) {
  const auto server = Start({"--connections-per-address", "4"});
  std::vector<Connection> held;
  for (int i = 0; i < 4; ++i) {
    held.emplace_back(server->Port());
    ASSERT_TRUE(held.back().Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n")) << i;
  }
  Connection fifth(server->Port());
  fifth.Send(Get("/a.txt"));
  EXPECT_TRUE(RefusedAtOnce(fifth)) << "a fifth connection from one address was kept";
  Connection other(server->Port(), "127.0.0.2");
  ASSERT_TRUE(other.Send(Get("/a.txt")));
  EXPECT_EQ(other.Read(milliseconds(2000)).body, "hello") << "another address was shut out";
  // The four were held all along, and a connection that ends gives its place back.
  for (Connection& c : held) {
    ASSERT_TRUE(c.Send("\r\n"));
    EXPECT_EQ(c.Read(milliseconds(2000)).status, 200);
  }
  held.pop_back();
  bool answered = false;
  for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
    Connection again(server->Port());
    answered = again.Send(Get("/a.txt")) && again.Read(milliseconds(2000)).status == 200;
    if (!answered) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(answered);
}

// Each connection reading a large file slowly holds two descriptors: near the process's
// limit a new client is refused at once instead of waiting for a descriptor.
TEST_F(HostileClients, NearTheDescriptorLimitANewClientIsRefusedAtOnce) {
  {
    std::ofstream big(Served() / "big.bin", std::ios::binary);
  }
  fs::resize_file(Served() / "big.bin", 1u << 30);  // sparse: no disk used
  const auto server = Start({}, {"prlimit", "--nofile=200:200"});
  ASSERT_GT(server->Port(), 0);
  std::vector<Connection> slow;
  for (int i = 0; i < 120; ++i) {
    slow.emplace_back(server->Port());
    slow.back().Send(Get("/big.bin"));  // and never read
  }
  std::this_thread::sleep_for(milliseconds(300));
  Connection late(server->Port());
  late.Send(Get("/a.txt"));
  EXPECT_TRUE(RefusedAtOnce(late)) << "a client near the limit was kept waiting";
  slow.clear();
  bool answered = false;
  for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
    Connection again(server->Port());
    answered = again.Send(Get("/a.txt")) && again.Read(milliseconds(2000)).body == "hello";
    if (!answered) std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(answered) << "the server did not take clients again once the slow ones left";
}

TEST_F(HostileClients, SignInsAreLimitedPerClientAddress) {
  const std::string signIn = "POST /v1/services/players HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n";
  const auto statuses = [&](int port, const std::string& extra, int count) {
    std::vector<int> seen;
    Connection c(port);
    for (int i = 0; i < count; ++i) {
      c.Send(signIn + extra + "\r\n");
      const auto answer = c.Read(milliseconds(5000));
      seen.push_back(answer.status);
      if (answer.status == 429) {
        EXPECT_NE(answer.head.find("Retry-After: "), std::string::npos) << answer.head;
        EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << answer.body;
      }
    }
    return seen;
  };
  const std::vector<int> limited = {201, 201, 201, 429};
  {
    const auto server = Start({"--sign-ins-per-minute", "1", "--sign-in-burst", "3"});
    EXPECT_EQ(statuses(server->Port(), "", 4), limited);
    // X-Real-IP from a client nobody trusts names nobody.
    EXPECT_EQ(statuses(server->Port(), "X-Real-IP: 10.0.0.9\r\n", 1), std::vector<int>{429});
  }
  {
    const auto server = Start({"--sign-ins-per-minute", "1", "--sign-in-burst", "3", "--trust-proxy", "127.0.0.1"});
    EXPECT_EQ(statuses(server->Port(), "X-Real-IP: 10.0.0.1\r\n", 4), limited);
    EXPECT_EQ(statuses(server->Port(), "X-Real-IP: 10.0.0.2\r\n", 1), std::vector<int>{201});
  }
  {
    // A connection refused for asking too often is not read again at once: its next request
    // waits (a second), then is answered, so a flood on kept connections costs the flooder.
    const auto server = Start({"--sign-ins-per-minute", "1", "--sign-in-burst", "1"});
    Connection c(server->Port());
    ASSERT_TRUE(c.Send(signIn + "\r\n"));
    ASSERT_EQ(c.Read(milliseconds(5000)).status, 201);
    ASSERT_TRUE(c.Send(signIn + "\r\n"));
    ASSERT_EQ(c.Read(milliseconds(5000)).status, 429);
    ASSERT_TRUE(c.Send(Get("/a.txt")));
    EXPECT_EQ(c.Read(milliseconds(300)).status, 0) << "the next request was read at once";
    EXPECT_EQ(c.Read(milliseconds(5000)).body, "hello");
  }
}

TEST_F(HostileClients, HealthAndMetricsAreAnsweredOnAPortOfTheirOwnOnly) {
  const auto server = Start({"--metrics-port", "0", "--sign-ins-per-minute", "1", "--sign-in-burst", "1"});
  const int operators = server->PortAfter("health and metrics at ");
  ASSERT_GT(operators, 0);
  const std::string signIn = "POST /v1/services/players HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
  const std::pair<std::string, int> traffic[] = {
      {signIn, 201}, {signIn, 429}, {Get("/a.txt"), 200}, {Get("/missing.txt"), 404},
      {Get("/metrics"), 404}, {Get("/health"), 404},  // neither is on the public port
  };
  for (const auto& [request, status] : traffic) {
    Connection c(server->Port());
    ASSERT_TRUE(c.Send(request));
    EXPECT_EQ(c.Read(milliseconds(5000)).status, status) << request;
  }
  Connection c(operators);
  ASSERT_TRUE(c.Send(Get("/health")));
  const auto health = c.Read(milliseconds(5000));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"ready"})");
  ASSERT_TRUE(c.Send(Get("/metrics")));
  const auto metrics = c.Read(milliseconds(5000));
  EXPECT_EQ(metrics.status, 200);
  for (const char* line : {
           "hm_requests_total{route=\"/v1/services/players\",status=\"201\"} 1\n",
           "hm_requests_total{route=\"/v1/services/players\",status=\"429\"} 1\n",
           "hm_requests_total{route=\"file\",status=\"200\"} 1\n",
           "hm_requests_total{route=\"file\",status=\"404\"} 3\n",
           "hm_request_seconds_bucket{route=\"file\",le=\"+Inf\"} 4\n",
           "hm_request_seconds_count{route=\"file\"} 4\n",
           "hm_request_seconds_count{route=\"/v1/services/players\"} 2\n",
           "hm_sign_ins_limited_total 1\n",
           "hm_database_connections 1\n",
           "hm_database_operations 0\n",
       })
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line << "in\n" << metrics.body;
  ASSERT_TRUE(c.Send("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(c.Read(milliseconds(5000)).status, 405);
}

// A body whose end the server cannot know is refused, and the connection closed, so that
// the body is never read as a request of its own.
TEST_F(HostileClients, ABodyOfUnknownLengthIsRefusedAndNeverRunsAsARequest) {
  const auto server = Start();
  const std::string smuggled = "POST /v1/services/players HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
  const auto sent = [&](const std::string& codings) {
    return "POST /v1/services/players HTTP/1.1\r\nHost: x\r\n" + codings + "\r\n" + smuggled;
  };
  const std::pair<std::string, int> cases[] = {
      {"Transfer-Encoding: gzip\r\n", 400},
      {"Transfer-Encoding: identity\r\n", 400},
      {"Transfer-Encoding: chunked, gzip\r\n", 400},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", 400},
      {"Transfer-Encoding: chunked, chunked\r\n", 400},
      {"Transfer-Encoding: ,\r\n", 400},
      {"Transfer-Encoding: gzip, chunked\r\n", 501},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
  };
  for (const auto& [codings, status] : cases) {
    Connection client(server->Port());
    ASSERT_TRUE(client.Send(sent(codings))) << codings;
    const auto answer = client.Read(milliseconds(2000));
    EXPECT_EQ(answer.status, status) << codings;
    EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << codings << answer.body;
    EXPECT_EQ(client.Read(milliseconds(300)).status, 0) << codings << ": its body was answered as a request";
    EXPECT_TRUE(client.ClosedWithin(milliseconds(3000))) << codings;
  }
  // Chunked alone, in any case, is read as the body it is; the request after it is answered.
  Connection client(server->Port());
  ASSERT_TRUE(client.Send("POST /v1/services/players HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n"
                          "2\r\n{}\r\n0\r\n\r\n" + Get("/a.txt")));
  EXPECT_EQ(client.Read(milliseconds(2000)).status, 201);
  EXPECT_EQ(client.Read(milliseconds(2000)).body, "hello");
}

TEST_F(HostileClients, NoLinkLeadsOutOfTheFolderOrToTheScores) {
  Write("secret.txt", "outside");
  fs::create_symlink("/etc", Served() / "etc-link");
  fs::create_symlink("../secret.txt", Served() / "outside.txt");
  // Leads to the parent folder, so a path through it can reach the secret or come back inside:
  // /up/served/a.txt is expected to work because what counts is where the path ends.
  fs::create_symlink("..", Served() / "up");
  fs::create_symlink("a.txt", Served() / "inside.txt");
  fs::create_directories(Served() / "icons");
  fs::create_symlink("../a.txt", Served() / "icons" / "a.txt");
  const auto server = Start();
  {
    Connection sign(server->Port());  // makes the database
    ASSERT_TRUE(sign.Send("POST /v1/services/players HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(sign.Read(milliseconds(5000)).status, 201);
  }
  fs::create_symlink("leaderboard.db", Served() / "scores.png");
  // A hard link has no target to resolve; it is the same file under another name, so checking
  // names or resolved paths would not tell it from an image. It needs the database to exist
  // already.
  fs::create_hard_link(Served() / "leaderboard.db", Served() / "hard.png");
  const std::pair<const char*, int> cases[] = {
      {"/inside.txt", 200},          {"/icons/a.txt", 200},         {"/a.txt", 200},
      {"/etc-link/passwd", 404},     {"/outside.txt", 404},         {"/up/secret.txt", 404},
      {"/%2e%2e/secret.txt", 404},   {"/../secret.txt", 404},       {"/up/served/a.txt", 200},
      {"/scores.png", 404},          {"/hard.png", 404},            {"/leaderboard.db", 404},
      {"/leaderboard.db-wal", 404},  {"/up/served/leaderboard.db", 404},
  };
  for (const auto& [path, status] : cases) {
    Connection client(server->Port());
    ASSERT_TRUE(client.Send(Get(path))) << path;
    const auto answer = client.Read(milliseconds(5000));
    EXPECT_EQ(answer.status, status) << path;
    if (status == 200) {
      EXPECT_EQ(answer.body, "hello") << path;
    }
    // The contents are checked apart from the status: "root:" would come from /etc/passwd and
    // "SQLite" from the opening bytes of a database file.
    EXPECT_EQ(answer.body.find("outside"), std::string::npos) << path;
    EXPECT_EQ(answer.body.find("root:"), std::string::npos) << path;
    EXPECT_EQ(answer.body.find("SQLite"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace hollowmere
