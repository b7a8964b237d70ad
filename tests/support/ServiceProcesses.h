// Real server processes on 127.0.0.1 for tests and the load bench: `hollowmere serve`
// (its port read from its first line, its later lines kept) and nginx in front of
// some of them, with a configuration derived from the shipped deploy/nginx.conf.
// Each is killed when its handle goes, whatever the caller did; every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LocalServer.h"

extern char** environ;

namespace hmtest {

// Starts `argv` with its standard output (and error, when `mergeErrors`) on a pipe;
// -1 when it cannot. A new process group, so that what it starts goes with it.
inline pid_t SpawnWithPipe(const std::vector<std::string>& argv, int& readEnd, bool mergeErrors) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (mergeErrors) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  readEnd = out[0];
  return pid;
}

// Kills the process group and reaps its leader.
inline void KillGroup(pid_t& pid, int signal = SIGKILL) {
  if (pid <= 0) return;
  ::kill(-pid, signal);
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// True once 127.0.0.1:port takes a connection (bounded by `seconds`).
inline bool Accepts(int port, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// `hollowmere serve DIR --port 0 ARGS...`.
class ServeProcess {
 public:
  ServeProcess(const std::string& program, const std::filesystem::path& dir, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {program, "serve", dir.string(), "--port", "0", "--stop-after", "300"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = SpawnWithPipe(argv, fd_, false);
    if (pid_ <= 0) return;
    reader_ = std::thread([this] { Read(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (port_ == 0 && !ended_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ServeProcess() {
    Kill();
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  int Port() const { return port_; }
  // SIGKILL at once: no chance to finish anything.
  void Kill() { KillGroup(pid_); }
  // Stops it where it is (SIGSTOP), as a machine that hangs; Resume lets it go on.
  void Pause() { ::kill(pid_, SIGSTOP); }
  void Resume() { ::kill(pid_, SIGCONT); }
  // Everything it printed so far.
  std::string Output() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // How many of its lines hold `what`.
  int Lines(const std::string& what) {
    const std::string all = Output();
    int n = 0;
    for (std::size_t at = 0; (at = all.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  }

  // Waits (at most `seconds`) until `count` of its lines hold `what`: a server writes
  // a request's line just after answering it.
  bool AwaitLines(const std::string& what, int count, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Lines(what) < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Lines(what) >= count;
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      text_.append(buffer, static_cast<std::size_t>(n));
      // "serving DIR at http://127.0.0.1:PORT"
      if (port_ == 0) {
        const auto line = text_.find('\n');
        const auto colon = text_.rfind(':', line);
        if (line != std::string::npos && text_.compare(0, 8, "serving ") == 0 && colon != std::string::npos)
          port_ = std::atoi(text_.substr(colon + 1, line - colon - 1).c_str());
      }
    }
    ended_ = true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::atomic<int> port_{0};
  std::atomic<bool> ended_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

// How many TCP connections to 127.0.0.1:port are established (from /proc/net/tcp).
inline int EstablishedTo(int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = local.find(':');
    if (colon != std::string::npos && state == "01" && std::stoi(local.substr(colon + 1), nullptr, 16) == port) ++n;
  }
  return n;
}

// The shipped nginx configuration made to run here: listening on 127.0.0.1:port in
// front of `servers`, in the foreground. Everything else (its paths, which the prefix
// folder given to nginx holds, its workers, timeouts, buffering, retries) stays as shipped.
inline std::string DeriveNginxConfig(const std::string& shipped, int port, const std::vector<int>& servers) {
  std::istringstream in(shipped);
  std::ostringstream out;
  out << "daemon off;\n";
  bool serversWritten = false;
  for (std::string line; std::getline(in, line);) {
    const auto first = line.find_first_not_of(' ');
    const std::string t = first == std::string::npos ? "" : line.substr(first);
    const std::string indent = line.substr(0, first == std::string::npos ? 0 : first);
    if (t.rfind("listen ", 0) == 0) {
      out << indent << "listen 127.0.0.1:" << port << ";\n";
    } else if (t.rfind("server 127.0.0.1:", 0) == 0) {
      // The shipped servers' lines give way to these, with the same parameters.
      const auto space = t.find(' ', 7);
      const std::string parameters = space == std::string::npos ? ";" : t.substr(space);
      if (!serversWritten)
        for (int s : servers) out << indent << "server 127.0.0.1:" << s << parameters << "\n";
      serversWritten = true;
    } else {
      out << line << "\n";
    }
  }
  return out.str();
}

class NginxFront {
 public:
  // Runs /usr/sbin/nginx on the configuration derived from `shipped`; Port() is 0
  // when it did not come up (Log() says why).
  NginxFront(const std::string& shipped, const std::vector<int>& servers, const std::filesystem::path& folder)
      : folder_(folder) {
    // Its workers drop root for an unprivileged user, who must reach the temporary files.
    ::chmod(folder.c_str(), 0755);
    const int port = UnusedPort();
    std::filesystem::create_directories(folder / "logs");
    std::filesystem::create_directories(folder / "temp");
    ::chmod((folder / "temp").c_str(), 0777);
    std::ofstream(folder / "nginx.conf") << DeriveNginxConfig(shipped, port, servers);
    pid_ = SpawnWithPipe({"/usr/sbin/nginx", "-p", folder.string() + "/", "-c", (folder / "nginx.conf").string(), "-e",
                          (folder / "logs" / "startup.log").string()},
                         fd_, true);
    if (pid_ > 0 && Accepts(port, 20)) port_ = port;
  }
  ~NginxFront() {
    if (pid_ > 0) {
      // A fast shutdown, then whatever is left of its group.
      ::kill(pid_, SIGTERM);
      for (int i = 0; i < 250; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (pid_ > 0) KillGroup(pid_);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  NginxFront(const NginxFront&) = delete;
  NginxFront& operator=(const NginxFront&) = delete;

  int Port() const { return port_; }
  std::string Log() const {
    std::ifstream in(folder_ / "logs" / "hollowmere-front.error.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace hmtest
