// A whole `hollowmere run` of an empty script, process start included, beside the database's
// own shell answering `select 1` from memory: the two programs started in turn, one of each per
// round, so that both see the same moment of a shared machine. Counters: the game's and the
// shell's mean wall time (ms) and their ratio. docs/stores.md, "Cold start".
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The wall time of `argv` run to its end with its output thrown away; negative when it
// could not be run or failed.
double RunMs(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ColdStartBesideTheDatabaseShell(benchmark::State& state) {
  const std::string script = (std::filesystem::temp_directory_path() / "hm-cold-start-empty.hms").string();
  std::ofstream(script).flush();
  const std::vector<std::string> game = {HM_BENCH_GAME, "run", "--content", HM_BENCH_CONTENT, script};
  const std::vector<std::string> shell = {"sqlite3", ":memory:", "select 1"};
  double gameMs = 0, shellMs = 0, rounds = 0;
  for (auto _ : state) {
    // Alternating which goes first, so that neither always follows the other's cache misses.
    const bool gameFirst = static_cast<long>(rounds) % 2 == 0;
    const double a = RunMs(gameFirst ? game : shell), b = RunMs(gameFirst ? shell : game);
    if (a < 0 || b < 0) {
      state.SkipWithError("the game or the database shell (Debian's sqlite3) could not be run");
      break;
    }
    gameMs += gameFirst ? a : b;
    shellMs += gameFirst ? b : a;
    ++rounds;
  }
  std::filesystem::remove(script);
  if (rounds == 0) return;
  state.counters["game_ms"] = gameMs / rounds;
  state.counters["shell_ms"] = shellMs / rounds;
  state.counters["ratio"] = gameMs / shellMs;
}
BENCHMARK(BM_ColdStartBesideTheDatabaseShell)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
