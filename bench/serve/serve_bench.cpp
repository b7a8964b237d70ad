// Score submissions per second, and their latency, of hollowmere-serve beside a bare
// reference server in the same run: N keep-alive clients each post scores as fast as
// they are answered, for a few seconds, to each server in turn. The reference is as
// little as a server can be and still do the work: the same HTTP library, a thread per
// connection, TCP_NODELAY, one SQLite upsert per request on a database in WAL mode with
// synchronous FULL (as the service's), no parsing of the body, no token check.
//
//   hm_serve_bench [--clients N] [--seconds S] [--dir DIR]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeers.h"

// Measures two servers one after the other with the same client loop and prints their figures and
// ratio. main takes the options, picks a folder for the databases and gives each server a scope of
// its own, so the first is shut down before the second starts and they don't compete for the
// machine. Load drives whichever port it is given, with a callback that fetches each client's
// token, and reduces the measured times to a Figures. BareServer answers in this process from its
// own threads, which share one prepared statement under a mutex.
extern char** environ;

namespace {

using bench::Client;
using bench::ServeProcess;

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;


// SQLite reports success with three codes: OK from open, exec and prepare, DONE or ROW from a
// step. Anything else throws with the connection's last message.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The reference: a thread per connection, one upsert per request.
class BareServer {
 public:
  // Port 0 lets the system pick a free port, which Port() reads back. The accept thread starts
  // last, once the statement it leads to is prepared.
  explicit BareServer(const fs::path& database) : acceptor_(io_, {net::ip::address_v4::loopback(), 0}) {
    Check(sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
          db_, "open");
    Check(sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                            "CREATE TABLE IF NOT EXISTS scores (player INTEGER PRIMARY KEY, score INTEGER NOT NULL)",
                       nullptr, nullptr, nullptr),
          db_, "schema");
    Check(sqlite3_prepare_v2(db_,
                             "INSERT INTO scores (player, score) VALUES (?1, ?2) ON CONFLICT (player)"
                             " DO UPDATE SET score = excluded.score WHERE excluded.score > scores.score",
                             -1, &upsert_, nullptr),
          db_, "prepare");
    accepting_ = std::thread([this] { Accept(); });
  }
  // The order matters: stop_ is set before the wake-up connection, so Accept sees it and returns.
  // Accept is joined before connections_ is walked, since it appends to that vector. Each Serve
  // ends when its client closes, so clients must be gone by now. The statement is finalized first
  // because sqlite3_close refuses a connection that still has one.
  ~BareServer() {
    stop_ = true;
    try {
      Client wake(Port());  // ends the blocking accept
    } catch (const std::exception&) {
    }
    accepting_.join();
    for (std::thread& t : connections_) t.join();
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  int Port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Accept() {
    while (!stop_) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stop_) return;
      socket.set_option(tcp::no_delay(true), ec);
      connections_.emplace_back([this, s = std::move(socket)]() mutable { Serve(std::move(s)); });
    }
  }
  void Serve(tcp::socket socket) {
    // Kept across requests, since a read may take in bytes that belong to the next one.
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    // The client's port stands in for the player and n for the score. On a new row the first
    // request inserts 0, the next raises it to 1 and so on, so the upsert's WHERE holds and each
    // request really writes.
    for (std::int64_t n = 0;; ++n) {
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) return;
      {
        // Reset, bind and step must stay together under the lock: another connection binding in
        // between would change the values stepped. The reset comes first because SQLite refuses to
        // bind a statement that has been stepped and not reset.
        std::lock_guard lock(mutex_);
        sqlite3_reset(upsert_);
        sqlite3_bind_int64(upsert_, 1, socket.remote_endpoint(ec).port());
        sqlite3_bind_int64(upsert_, 2, n);
        Check(sqlite3_step(upsert_), db_, "upsert");
      }
      http::response<http::string_body> res{http::status::ok, 11, R"({"best":1,"rank":1})"};
      res.set(http::field::content_type, "application/json");
      res.keep_alive(req.keep_alive());
      // Sets the Content-Length, by which a client on a kept connection finds the end of the body.
      res.prepare_payload();
      http::write(socket, res, ec);
      if (ec || !req.keep_alive()) return;
    }
  }

  // Declared before acceptor_, which is built from it and must be destroyed before it.
  net::io_context io_;
  tcp::acceptor acceptor_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread accepting_;
  std::vector<std::thread> connections_;
};


struct Figures {
  double perSecond = 0, p50 = 0, p99 = 0;
  // count includes the failed ones, so the rate and percentiles cover them too.
  std::size_t count = 0, failed = 0;
};

// `clients` connections, each submitting as fast as it is answered for `seconds`.
// `prepare` runs once per client before the clock starts and gives its token.
template <class Prepare>
Figures Load(int port, int clients, double seconds, const std::string& target, Prepare prepare) {
  // One list per client, sized up front, so the threads append without a lock.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<std::size_t> failed{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  Clock::time_point end;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      Client client(port);
      const std::string token = prepare(client);
      // Connecting and fetching the token are done by now, so neither falls in the timed span.
      ++ready;
      while (!go) std::this_thread::yield();
      for (std::int64_t score = 1; Clock::now() < end; ++score) {
        const auto start = Clock::now();
        const std::string body = R"({"leaderboard":"BestScore","score":)" + std::to_string(score) + "}";
        if (client.Post(target, body, token) != 200) ++failed;
        latencies[static_cast<std::size_t>(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    });
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = Clock::now();
  // end is a plain variable: it must be written before go is set, as the clients read it only
  // after seeing go.
  end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (std::thread& t : threads) t.join();
  // Taken after the joins, because requests under way at the deadline still finish and are
  // counted.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Figures f;
  f.count = all.size();
  f.failed = failed;
  f.perSecond = static_cast<double>(all.size()) / elapsed;
  if (!all.empty()) {
    f.p50 = all[all.size() / 2];
    // With 200 times sorted, p50 is index 100 and p99 index 198; with a single one both are index
    // 0.
    f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return f;
}

void Print(const char* name, const Figures& f) {
  std::printf("%-18s %9.0f submissions/s   p50 %7.2f ms   p99 %7.2f ms   (%zu answered, %zu not 200)\n", name,
              f.perSecond, f.p50, f.p99, f.count, f.failed);
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 16;
  double seconds = 5;
  fs::path dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    // atoi gives 0 for text that is no number, which becomes 1 client here.
    if (option == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--seconds") seconds = std::max(0.1, std::atof(argv[i + 1]));
    else if (option == "--dir") dir = argv[i + 1];
    else {
      std::cerr << "usage: hm_serve_bench [--clients N] [--seconds S] [--dir DIR]\n";
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Only a folder made here is removed at the end; one given with --dir is kept with its
  // databases.
  const bool own = dir.empty();
  if (own) {
    std::string pattern = (fs::temp_directory_path() / "hm-serve-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    dir = pattern;
  }
  int code = 0;
  try {
    const fs::path served = bench::MakeServedFolder(dir);
    std::printf("%d keep-alive clients, %.1f s each, databases in %s\n", clients, seconds, dir.c_str());
    Figures bare, serve;
    {
      BareServer server(dir / "bare.db");
      bare = Load(server.Port(), clients, seconds, "/scores", [](Client&) { return std::string(); });
    }
    {
      ServeProcess server({HM_SERVE_PROGRAM, served.string(), "--port", "0", "--stop-after", "600"}, served);
      serve = Load(server.Port(), clients, seconds, "/v1/services/scores", [](Client& c) {
        std::string answer;
        if (c.Post("/v1/services/players", "{}", {}, &answer) != 201) throw std::runtime_error("sign-in refused");
        // The searched text is 9 characters long, so at + 9 is the token's first character, and 64
        // are taken from there.
        const auto at = answer.find("\"token\":\"");
        return at == std::string::npos ? std::string() : answer.substr(at + 9, 64);
      });
    }
    Print("bare server", bare);
    Print("hollowmere-serve", serve);
    std::printf("hollowmere-serve / bare: %.2fx submissions/s\n", bare.perSecond > 0 ? serve.perSecond / bare.perSecond : 0);
    if (bare.failed || serve.failed) code = 1;
  } catch (const std::exception& e) {
    std::cerr << "hm_serve_bench: " << e.what() << "\n";
    code = 1;
  }
  // Outside the try, so the folder goes after a failed run as well.
  if (own) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return code;
}
