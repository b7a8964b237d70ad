#include "Serve.h"

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "LeaderboardServer.h"
#include "Sha256.h"
#include "Storage.h"
#include "json/JsonRecords.h"
#include "web/WebClient.h"

namespace hollowmere {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxConfigBytes = 1u << 20;
// The longest request body any endpoint takes: a longer one is refused with 413
// before a handler sees it.
constexpr std::size_t kMaxRequestBytes = 64u << 10;

void ReplaceBase(hm::json::Value& v, const std::string& base) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    for (std::size_t at = 0; (at = s.find("{base}", at)) != std::string::npos; at += base.size()) s.replace(at, 6, base);
    v = s;
  } else if (v.is_array() || v.is_object()) {
    for (auto& item : v) ReplaceBase(item, base);
  }
}

std::string JsonError(const std::string& message) {
  return hm::json::Dump(hm::json::Value{{"error", message}}, false);
}

// The file a request path names under the served folder, symbolic links followed as
// far as they exist.
fs::path ServedFile(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  fs::path file = fs::weakly_canonical(folder / fs::path(path).relative_path(), ec);
  return ec ? fs::path() : file;
}

// The database and the files SQLite keeps beside it: never handed out as files, for
// they hold every player's token digest.
std::vector<fs::path> DatabaseFiles(const fs::path& database) {
  std::error_code ec;
  const fs::path db = fs::weakly_canonical(database, ec);
  if (ec) return {database};
  std::vector<fs::path> files = {db};
  for (const char* extra : {"-wal", "-shm", "-journal"}) files.push_back(db.string() + extra);
  return files;
}

}  // namespace

std::string ConfigAnswer(const fs::path& folder, const std::string& base, std::string& body) {
  const fs::path file = folder / "config.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::string text;
  text.resize(kMaxConfigBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxConfigBytes) return file.string() + ": larger than " + std::to_string(kMaxConfigBytes) + " bytes";
  std::string error;
  std::optional<hm::json::Value> settings = hm::json::Parse(text, error);
  if (!settings) return file.string() + ": " + error;
  if (!settings->is_object()) return file.string() + ": expected an object of settings";
  ReplaceBase(*settings, base);
  body = hm::json::Dump(hm::json::Value{{"settings", *settings}}, false);
  return {};
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(options.folder, ec)) {
    err << "hollowmere: serve folder " << options.folder.string() << " not found\n";
    return 2;
  }
  if (options.certificate.has_value() != options.key.has_value()) {
    err << "hollowmere: https needs both --cert and --key\n";
    return 2;
  }
  std::unique_ptr<httplib::Server> server;
  const bool tls = options.certificate.has_value();
  if (tls) {
    auto ssl = std::make_unique<httplib::SSLServer>(options.certificate->c_str(), options.key->c_str());
    if (!ssl->is_valid()) {
      err << "hollowmere: cannot use the certificate " << options.certificate->string() << " with the key "
          << options.key->string() << "\n";
      return 2;
    }
    server = std::move(ssl);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  std::mutex outLock;
  auto say = [&](const std::string& line) {
    std::lock_guard lock(outLock);
    out << line << "\n" << std::flush;
  };
  std::string base;  // set once the port is known, before the first request
  const fs::path folder = options.folder;

  server->set_payload_max_length(kMaxRequestBytes);

  // The leaderboard service, when the folder names leaderboards.
  std::shared_ptr<Storage> scores;
  std::vector<fs::path> hidden;
  std::string serviceLine = "no leaderboards.json: no leaderboard service";
  const fs::path names = folder / "leaderboards.json";
  if (options.scores && options.database) {
    err << "hollowmere: --scores names a SQLite file and --db a PostgreSQL database: give one\n";
    return 2;
  }
  if (options.database && !IsPostgresUrl(*options.database)) {
    err << "hollowmere: --db takes a postgresql:// URL (a SQLite file is --scores FILE)\n";
    return 2;
  }
  if (fs::exists(names, ec)) {
    LeaderboardService service;
    if (std::string fault = ReadLeaderboardNames(names, service.leaderboards); !fault.empty()) {
      err << "hollowmere: " << fault << "\n";
      return 2;
    }
    service.database = options.database.value_or(options.scores.value_or(folder / "leaderboard.db").string());
    try {
      scores = MountLeaderboardService(*server, service);
    } catch (const std::exception& e) {
      err << "hollowmere: " << e.what() << "\n";
      return 2;
    }
    if (!options.database) hidden = DatabaseFiles(service.database);
    serviceLine = "leaderboards";
    for (const std::string& name : service.leaderboards) serviceLine += " " + name;
    serviceLine += ", scores kept in " + scores->Where();
  } else if (options.scores || options.database) {
    err << "hollowmere: " << (options.scores ? "--scores" : "--db") << " needs the leaderboards named in "
        << names.string() << "\n";
    return 2;
  }
  if (!hidden.empty())
    server->set_pre_routing_handler([&folder, hidden](const httplib::Request& req, httplib::Response& res) {
      if (req.method != "GET" && req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
      const fs::path file = ServedFile(folder, req.path);
      if (std::find(hidden.begin(), hidden.end(), file) == hidden.end())
        return httplib::Server::HandlerResponse::Unhandled;
      res.status = 404;
      return httplib::Server::HandlerResponse::Handled;
    });
  server->Post("/v1/players", [&](const httplib::Request&, httplib::Response& res) {
    const std::optional<std::string> id = RandomHex(16);
    if (!id) {
      res.status = 503;
      res.set_content(JsonError("players cannot be signed in now"), "application/json");
      return;
    }
    res.status = 201;
    res.set_content(hm::json::Dump(hm::json::Value{{"playerId", *id}}, false), "application/json");
  });
  server->Post("/v1/config", [&](const httplib::Request& req, httplib::Response& res) {
    std::string error;
    std::optional<hm::json::Value> request = hm::json::Parse(req.body, error);
    if (!request || !request->is_object()) {
      res.status = 400;
      res.set_content(JsonError("the request is not a JSON object"), "application/json");
      return;
    }
    std::string body;
    if (std::string fault = ConfigAnswer(folder, base, body); !fault.empty()) {
      say("error: " + fault);
      res.status = 500;
      res.set_content(JsonError("the configuration cannot be read"), "application/json");
      return;
    }
    res.set_content(body, "application/json");
  });
  if (!server->set_mount_point("/", folder.string())) {
    err << "hollowmere: cannot serve files from " << folder.string() << "\n";
    return 2;
  }
  server->set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    // The path arrives decoded: whatever a client put in it is shown, never sent to the terminal raw.
    say(req.method + " " + hm::PrintableText(req.path) + " " + std::to_string(res.status));
  });

  const int port = options.port == 0 ? server->bind_to_any_port(options.host) : server->bind_to_port(options.host, options.port) ? options.port : -1;
  if (port <= 0) {
    err << "hollowmere: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  base = std::string(tls ? "https" : "http") + "://" + options.host + ":" + std::to_string(port);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (options.handleSignals) pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit it

  std::thread listener([&] { server->listen_after_bind(); });
  say("serving " + folder.string() + " at " + base);
  say(serviceLine);
  if (options.listening) options.listening(port);

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (options.stop && options.stop->load()) break;
    if (options.stopAfterSeconds > 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= options.stopAfterSeconds)
      break;
    if (options.handleSignals) {
      timespec wait{0, 100 * 1000 * 1000};
      if (sigtimedwait(&signals, nullptr, &wait) > 0) break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  server->stop();
  listener.join();
  say("stopped");
  return 0;
}

}  // namespace hollowmere
