// A real player's requests while a flood of sign-ins comes from one address: one
// hollowmere-serve on a SQLite database in a temporary folder (the shipped limits: 120
// sign-ins at once, 60 a minute per address), a player on 127.0.0.2 submitting scores
// and reading the leaderboards one request after another, first alone for S seconds,
// then for S seconds beside F keep-alive connections from 127.0.0.1 each signing in as
// fast as it is answered. Prints the player's p50 and p99 in both phases and their
// ratio, the flood's answers by status, and how many players the database kept.
//
//   hm_flood_bench [--seconds 5] [--flood 500] [--dir DIR] [--serve PROGRAM]
//
// --serve times another build of hollowmere-serve instead of this one's.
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
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeers.h"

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



double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The player's requests for `seconds`, one after another: three submissions, then a read.
std::vector<double> Play(Client& player, const std::string& token, double seconds, std::int64_t& score) {
  std::vector<double> ms;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int i = 0; Clock::now() < end; ++i) {
    const auto sent = Clock::now();
    const int status = i % 4 == 3 ? player.Send(http::verb::get, "/v1/services/leaderboards", {}, token)
                                  : player.Send(http::verb::post, "/v1/services/scores",
                                                R"({"leaderboard":"BestScore","score":)" + std::to_string(++score) + "}",
                                                token);
    if (status != 200) throw std::runtime_error("the player was answered " + std::to_string(status));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int flood = 500;
  fs::path dir;
  std::string program = HM_SERVE_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seconds") seconds = std::clamp(std::atof(argv[i + 1]), 0.5, 120.0);
    else if (option == "--flood") flood = std::clamp(std::atoi(argv[i + 1]), 1, 2000);
    else if (option == "--dir") dir = argv[i + 1];
    else if (option == "--serve") program = argv[i + 1];
    else {
      std::cerr << "usage: hm_flood_bench [--seconds S] [--flood N] [--dir DIR] [--serve PROGRAM]\n";
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  const bool own = dir.empty();
  if (own) {
    std::string pattern = (fs::temp_directory_path() / "hm-flood-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    dir = pattern;
  }
  int code = 0;
  try {
    const fs::path served = bench::MakeServedFolder(dir);
    ServeProcess server({program, "serve", served.string(), "--port", "0", "--stop-after", "600"}, served);
    Client player(server.Port(), "127.0.0.2");
    std::string answer;
    if (player.Send(http::verb::post, "/v1/services/players", "{}", {}, &answer) != 201)
      throw std::runtime_error("the player's sign-in was refused");
    const std::string token = answer.substr(answer.find("\"token\":\"") + 9, 64);
    std::int64_t score = 0;
    const std::vector<double> quiet = Play(player, token, seconds, score);

    std::atomic<bool> stop{false};
    std::mutex lock;
    std::map<int, std::size_t> statuses;
    std::vector<std::thread> flooding;
    std::atomic<int> connected{0};
    for (int i = 0; i < flood; ++i)
      flooding.emplace_back([&] {
        std::map<int, std::size_t> mine;
        try {
          Client c(server.Port(), "127.0.0.1");
          ++connected;
          while (!stop) ++mine[c.Send(http::verb::post, "/v1/services/players", "{}", {})];
        } catch (const std::exception&) {
          ++mine[0];  // closed on it
        }
        std::lock_guard hold(lock);
        for (const auto& [status, n] : mine) statuses[status] += n;
      });
    const auto settle = Clock::now() + std::chrono::seconds(5);
    while (connected < flood && Clock::now() < settle) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<double> flooded = Play(player, token, seconds, score);
    stop = true;
    for (std::thread& t : flooding) t.join();

    std::size_t players = 0;
    {
      sqlite3* db = nullptr;
      sqlite3_stmt* q = nullptr;
      if (sqlite3_open_v2((served / "leaderboard.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM players", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        players = static_cast<std::size_t>(sqlite3_column_int64(q, 0));
      sqlite3_finalize(q);
      sqlite3_close(db);
    }
    std::printf("a player on 127.0.0.2, one request after another (3 submissions, then a read), %.1f s a phase\n",
                seconds);
    std::printf("alone:                          %6zu requests, p50 %6.2f ms, p99 %6.2f ms\n", quiet.size(),
                Percentile(quiet, 0.5), Percentile(quiet, 0.99));
    std::printf("beside %4d flooding connections: %6zu requests, p50 %6.2f ms, p99 %6.2f ms\n", flood, flooded.size(),
                Percentile(flooded, 0.5), Percentile(flooded, 0.99));
    std::printf("flood / alone: p50 %.2fx, p99 %.2fx\n", Percentile(flooded, 0.5) / Percentile(quiet, 0.5),
                Percentile(flooded, 0.99) / Percentile(quiet, 0.99));
    std::string counts;
    for (const auto& [status, n] : statuses) counts += " " + std::to_string(n) + " x " + std::to_string(status) + ",";
    std::printf("the flood's sign-ins (%d connections from 127.0.0.1):%s players kept in all: %zu\n", connected.load(),
                counts.c_str(), players);
  } catch (const std::exception& e) {
    std::cerr << "hm_flood_bench: " << e.what() << "\n";
    code = 1;
  }
  if (own) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return code;
}
