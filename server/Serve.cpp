#include "Serve.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "HttpServer.h"
#include "LeaderboardServer.h"
#include "Metrics.h"
#include "RateLimit.h"
#include "Sha256.h"
#include "Storage.h"

namespace hollowmere {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kMaxConfigBytes = 1u << 20;
constexpr int kMaxConfigDepth = 64;
// The longest body of each endpoint: a longer one is refused with 413 before a handler
// sees it. The sign-in ignores its body; the configuration request is a small record.
constexpr std::size_t kMaxSignInBytes = 4096;
constexpr std::size_t kMaxConfigRequestBytes = 64u << 10;
constexpr const char* kMethods = "GET, HEAD, POST";
// A board's page is kBoard + its name; a player's neighbours there, that + kAround.
constexpr std::string_view kBoard = "/v1/services/leaderboards/";
constexpr std::string_view kAround = "/around";

// Changes string values at any depth but leaves object keys alone. It recurses once per nesting
// level, so it relies on the depth limit ParseJson has already enforced.
void ReplaceBase(Json& v, const std::string& base) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    // The search resumes after the inserted text, so a base that itself contains "{base}" cannot
    // loop forever. With a 10-character base, "{base}/x" is replaced at 0 and searched again from
    // 10.
    for (std::size_t at = 0; (at = s.find("{base}", at)) != std::string::npos; at += base.size()) s.replace(at, 6, base);
    v = s;
  } else if (v.is_array() || v.is_object()) {
    for (auto& item : v) ReplaceBase(item, base);
  }
}

// The text as JSON, none (with `error` set) when it is not JSON or nests deeper than
// kMaxConfigDepth: parsing stops there, so no depth of input reaches the stack.
std::optional<Json> ParseJson(std::string_view text, std::string& error) {
  try {
    // The parser reports depth from 0 at the outermost value. Throwing from the callback abandons
    // the parse at once, and returning true keeps the value just read.
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxConfigDepth)
        throw std::length_error("the text nests lists or objects deeper than " + std::to_string(kMaxConfigDepth));
      return true;
    });
  } catch (const std::exception& e) {
    // Syntax errors and the depth error both end here, so the caller handles one kind of failure.
    error = e.what();
    return std::nullopt;
  }
}

HttpResponse JsonAnswer(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// This dump throws on text that is not UTF-8, so messages must be valid UTF-8; the callers here
// pass fixed ASCII texts.
HttpResponse JsonError(int status, const std::string& message) {
  return JsonAnswer(status, Json{{"error", message}}.dump());
}

// A 503 is the database's: the client may try again shortly.
HttpResponse Answer(const ServiceReply& reply) {
  HttpResponse r = JsonAnswer(reply.status, reply.body);
  if (reply.status == 503) r.headers.emplace_back("Retry-After", "2");
  return r;
}

// Chooses the type by the last extension, ignoring case: "MAP.PNG" gives image/png. An unlisted or
// absent extension gives application/octet-stream.
std::string TypeOf(const fs::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"},        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".webp", "image/webp"},     {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".html", "text/html"},     {".htm", "text/html"},
      {".txt", "text/plain"},       {".css", "text/css"},        {".js", "text/javascript"},
  };
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// Compares whole path components, so /srv/a holds /srv/a/x and itself but not /srv/ab. It does not
// resolve ".." or links, so both paths must already be canonical.
bool Inside(const fs::path& folder, const fs::path& file) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return f == folder.end();
}

// The database and the files SQLite keeps beside it: never handed out as files, for
// they hold every player's token digest.
std::vector<fs::path> DatabaseFiles(const fs::path& database) {
  std::error_code ec;
  // The weak form also resolves a path whose last parts do not exist yet. Links must be resolved
  // because File compares these paths with the real path of what it opened.
  fs::path db = fs::weakly_canonical(database, ec);
  if (ec) db = database;
  std::vector<fs::path> files = {db};
  for (const char* extra : {"-wal", "-shm", "-journal"}) files.push_back(db.string() + extra);
  return files;
}

// The endpoints of `hollowmere serve`: the configuration, the sign-in, the leaderboard
// service (its operations run on threads of their own, for they wait on the database: as
// many as the storage serves at once) and the folder's files.
class ServeRoutes : public HttpHandler {
 public:
  ServeRoutes(fs::path folder, std::function<void(const std::string&)> say, double signInsPerMinute, double signInBurst,
              Metrics& metrics)
      : folder_(std::move(folder)),
        root_(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        say_(std::move(say)),
        metrics_(metrics),
        signIns_(signInsPerMinute, signInBurst) {}
  ~ServeRoutes() override {
    if (root_ >= 0) ::close(root_);
  }
  ServeRoutes(const ServeRoutes&) = delete;
  ServeRoutes& operator=(const ServeRoutes&) = delete;

  // GET /health and /metrics, for the operators' port.
  void Health(Respond respond) {
    if (!service_) return respond(JsonAnswer(200, Json{{"status", "ready"}}.dump()));
    OnDatabase(std::move(respond), [](LeaderboardServer& s, const HttpRequest&) { return s.Health(); }, HttpRequest{});
  }
  HttpResponse MetricsText() const {
    HttpResponse r;
    r.contentType = "text/plain; version=0.0.4";
    r.body = metrics_.Text(service_ ? service_->Concurrency() : 0);
    return r;
  }

  // Call before the server starts: handlers read these fields without a lock. The service is
  // borrowed and must outlive the pool's work, which calls it through this pointer.
  void HostService(LeaderboardServer* service, std::vector<fs::path> hidden) {
    service_ = service;
    hidden_ = std::move(hidden);
    database_ = std::make_unique<boost::asio::thread_pool>(service->Concurrency());
  }
  void SetBase(std::string base) { base_ = std::move(base); }
  // Waits for the service's operations under way.
  void Finish() {
    // Without a service there is no pool to wait for. The server must be stopped first, so that no
    // handler posts more work; a repeated join has nothing left to wait for.
    if (database_) database_->join();
  }

  BodyRule BodyRuleFor(const std::string& method, const std::string& path) const override {
    if (method != "POST" && method != "GET" && method != "HEAD") return {0, false, kMethods};
    if (method != "POST") return {0, false, {}};
    if (path == "/v1/config") return {kMaxConfigRequestBytes, true, {}};
    if (service_ && (path == "/v1/services/players" || path == "/v1/services/tokens"))
      return {service_->MaxRequestBytes(), false, {}};
    if (service_ && path == "/v1/services/scores") return {service_->MaxRequestBytes(), true, {}};
    return {kMaxSignInBytes, false, {}};
  }

  void Handle(HttpRequest req, Respond respond) override {
    if (req.method == "POST") {
      if (req.path == "/v1/players") return respond(SignIn());
      if (req.path == "/v1/config") return respond(Config(req.body));
      if (service_ && req.path == "/v1/services/players") {
        // Each sign-in is a player kept for good: a flood from one address is refused.
        if (const int wait = signIns_.Take(req.client)) {
          metrics_.SignInLimited();
          HttpResponse r = JsonError(429, "too many sign-ins from this address, try again in " + std::to_string(wait) + " s");
          r.headers.emplace_back("Retry-After", std::to_string(wait));
          // A connection that asks again at once waits a second for each refusal: a flood
          // on kept connections is slowed to a request a second on each.
          r.hold = std::chrono::seconds(1);
          return respond(std::move(r));
        }
        return OnDatabase(std::move(respond), [](LeaderboardServer& s, const HttpRequest&) { return s.SignIn(); },
                          std::move(req));
      }
      if (service_ && req.path == "/v1/services/tokens")
        return OnDatabase(std::move(respond),
                          [](LeaderboardServer& s, const HttpRequest& r) { return s.RenewToken(r.Header("Authorization")); },
                          std::move(req));
      if (service_ && req.path == "/v1/services/scores")
        return OnDatabase(std::move(respond),
                          [](LeaderboardServer& s, const HttpRequest& r) {
                            return s.SubmitScore(r.Header("Authorization"), r.body);
                          },
                          std::move(req));
      return respond(JsonError(404, "there is no such endpoint"));
    }
    if (req.method == "GET" || req.method == "HEAD") {
      if (service_ && req.path == "/v1/services/leaderboards")
        return OnDatabase(std::move(respond),
                          [](LeaderboardServer& s, const HttpRequest& r) {
                            return s.Leaderboards(r.Header("Authorization"), r.query);
                          },
                          std::move(req));
      // /v1/services/leaderboards/NAME (a page) and /v1/services/leaderboards/NAME/around.
      if (service_ && req.path.size() > kBoard.size() && req.path.compare(0, kBoard.size(), kBoard) == 0) {
        const std::string_view rest = std::string_view(req.path).substr(kBoard.size());
        if (rest.find('/') == std::string_view::npos)
          return OnDatabase(std::move(respond),
                            [](LeaderboardServer& s, const HttpRequest& r) {
                              return s.Page(std::string_view(r.path).substr(kBoard.size()), r.query);
                            },
                            std::move(req));
        if (rest.size() > kAround.size() && rest.substr(rest.size() - kAround.size()) == kAround &&
            rest.substr(0, rest.size() - kAround.size()).find('/') == std::string_view::npos)
          return OnDatabase(std::move(respond),
                            [](LeaderboardServer& s, const HttpRequest& r) {
                              const std::string_view name = std::string_view(r.path).substr(kBoard.size());
                              return s.Around(name.substr(0, name.size() - kAround.size()), r.Header("Authorization"),
                                              r.query);
                            },
                            std::move(req));
      }
      return respond(File(req.path));
    }
    HttpResponse r = JsonError(405, std::string("the server takes ") + kMethods);
    r.headers.emplace_back("Allow", kMethods);
    respond(std::move(r));
  }

 private:
  template <class Operation>
  void OnDatabase(Respond respond, Operation operation, HttpRequest req) {
    metrics_.DatabaseBusy(1);
    boost::asio::post(*database_, [this, respond = std::move(respond), operation, req = std::move(req)] {
      HttpResponse answer = Answer(operation(*service_, req));
      metrics_.DatabaseBusy(-1);
      respond(std::move(answer));
    });
  }

  static HttpResponse SignIn() {
    // The id is only generated and returned; nothing is stored here, and the leaderboard service
    // has a sign-in of its own.
    const std::optional<std::string> id = RandomHex(16);
    if (!id) return JsonError(503, "players cannot be signed in now");
    return JsonAnswer(201, Json{{"playerId", *id}}.dump());
  }

  HttpResponse Config(const std::string& body) const {
    // Only its being a record matters: it is checked without being built.
    const auto start = body.find_first_not_of(" \t\r\n");
    // The npos test must come first, as an empty or blank body has no character to index. Valid
    // JSON that begins with a brace is an object, so [1] fails the second test and an unclosed
    // {"a":1 the third.
    if (start == std::string::npos || body[start] != '{' || !Json::accept(body))
      return JsonError(400, "the request is not a JSON object");
    std::string answer;
    // The file is read anew for each request, so an edit takes effect without a restart. The fault
    // names the file's path, so it goes to the log while the client gets a general message.
    if (std::string fault = ConfigAnswer(folder_, base_, answer); !fault.empty()) {
      say_("error: " + fault);
      return JsonError(500, "the configuration cannot be read");
    }
    return JsonAnswer(200, std::move(answer));
  }

  // A file of the folder, so that no link (nor one swapped in meanwhile) leads out of the
  // folder or to the scores. The kernel resolves the path beneath the folder's kept
  // descriptor in one call and refuses whatever would step out of it; a path through
  // a link is named by what was opened. A link that leaves the folder and comes back
  // into it (or a kernel without that call) takes the slow way: every link followed
  // by name, then what was opened checked again.
  HttpResponse File(const std::string& path) const {
    fs::path relative = fs::path(path).relative_path();
    if (relative.empty()) relative = ".";
    int fd = -1;
    fs::path real;
    struct stat opened {};
    const Resolved how = OpenBeneath(relative, fd, real, opened);
    if (how == Resolved::kElsewhere) return FileByName(path);
    if (how == Resolved::kNoRoom) return Busy();
    if (how == Resolved::kMissing) return JsonError(404, "not found");
    HttpResponse r;
    r.file = fd;
    if (S_ISDIR(opened.st_mode)) {
      r = HttpResponse{};  // closes the folder's descriptor
      fd = -1;
      const Resolved index = OpenBeneath(relative / "index.html", fd, real, opened);
      if (index == Resolved::kElsewhere) return FileByName(path);
      if (index == Resolved::kNoRoom) return Busy();
      if (index == Resolved::kMissing) return JsonError(404, "not found");
      r.file = fd;
    }
    if (!S_ISREG(opened.st_mode) || Hidden(real, opened)) return JsonError(404, "not found");
    r.contentType = TypeOf(real);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
  }

  enum class Resolved { kOpened, kMissing, kElsewhere, kNoRoom };

  // Opens `relative` beneath the folder: without following a link first (then its name is
  // the path itself), else following links that stay beneath it (then its name is what
  // the kernel opened). kElsewhere: a link out of the folder (perhaps back into it) or no
  // such call here; kNoRoom: no descriptor left.
  Resolved OpenBeneath(const fs::path& relative, int& fd, fs::path& real, struct stat& opened) const {
    if (root_ < 0) return Resolved::kElsewhere;
    for (const bool links : {false, true}) {
      open_how how{};
      how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (links ? 0 : RESOLVE_NO_SYMLINKS);
      fd = static_cast<int>(::syscall(SYS_openat2, root_, relative.c_str(), &how, sizeof how));
      if (fd < 0 && errno == ELOOP && !links) continue;
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) return Resolved::kNoRoom;
        if (errno == EXDEV || errno == ENOSYS || errno == EPERM || errno == EAGAIN) return Resolved::kElsewhere;
        return Resolved::kMissing;
      }
      if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return Resolved::kMissing;
      }
      if (!links) {
        // No link on the way: its name is the path's, its ".." steps as written.
        real = (folder_ / relative).lexically_normal();
        if (!real.has_filename()) real = real.parent_path();
        return Resolved::kOpened;
      }
      std::error_code ec;
      real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
      if (ec || !Inside(folder_, real)) {
        ::close(fd);
        return Resolved::kMissing;
      }
      return Resolved::kOpened;
    }
    return Resolved::kMissing;
  }

  // The scores' files by name, or by the file itself (another name for it: a hard link).
  bool Hidden(const fs::path& real, const struct stat& opened) const {
    for (const fs::path& hidden : hidden_) {
      if (real == hidden) return true;
      struct stat h {};
      if (opened.st_nlink > 1 && ::stat(hidden.c_str(), &h) == 0 && h.st_dev == opened.st_dev && h.st_ino == opened.st_ino)
        return true;
    }
    return false;
  }

  static HttpResponse Busy() {
    HttpResponse busy = JsonError(503, "the server is at its limit of open files, try again shortly");
    busy.headers.emplace_back("Retry-After", "1");
    return busy;
  }

  // The slow way: the path resolved with every link followed, then opened and checked
  // again by what was opened.
  HttpResponse FileByName(const std::string& path) const {
    std::error_code ec;
    fs::path file = fs::canonical(folder_ / fs::path(path).relative_path(), ec);
    if (ec || !Inside(folder_, file)) return JsonError(404, "not found");
    if (fs::is_directory(file, ec)) file /= "index.html";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return Busy();
    if (fd < 0) return JsonError(404, "not found");
    HttpResponse r;
    r.file = fd;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return JsonError(404, "not found");
    const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec || !Inside(folder_, real)) return JsonError(404, "not found");
    for (const fs::path& hidden : hidden_) {
      struct stat h {};
      if (real == hidden || (::stat(hidden.c_str(), &h) == 0 && h.st_dev == opened.st_dev && h.st_ino == opened.st_ino))
        return JsonError(404, "not found");
    }
    r.contentType = TypeOf(real);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
  }

  const fs::path folder_;  // canonical
  const int root_;         // the folder, kept open: paths are resolved beneath it
  std::function<void(const std::string&)> say_;
  std::string base_;
  LeaderboardServer* service_ = nullptr;
  std::vector<fs::path> hidden_;
  std::unique_ptr<boost::asio::thread_pool> database_;
  Metrics& metrics_;
  RateLimit signIns_;
};

// The operators' port: /health and /metrics, nothing else.
class OperatorRoutes : public HttpHandler {
 public:
  explicit OperatorRoutes(ServeRoutes& routes) : routes_(routes) {}
  BodyRule BodyRuleFor(const std::string& method, const std::string&) const override {
    if (method != "GET" && method != "HEAD") return {0, false, "GET, HEAD"};
    return {0, false, {}};
  }
  void Handle(HttpRequest req, Respond respond) override {
    if (req.path == "/health") return routes_.Health(std::move(respond));
    if (req.path == "/metrics") return respond(routes_.MetricsText());
    respond(JsonError(404, "this port answers /health and /metrics"));
  }

 private:
  ServeRoutes& routes_;
};

}  // namespace

// Returns an empty string on success and the fault otherwise; body is written only on success.
std::string ConfigAnswer(const fs::path& folder, const std::string& base, std::string& body) {
  const fs::path file = folder / "config.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::string text;
  // One byte beyond the limit is enough to tell a file that is too large from one that just fits,
  // without reading the rest.
  text.resize(kMaxConfigBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxConfigBytes) return file.string() + ": larger than " + std::to_string(kMaxConfigBytes) + " bytes";
  std::string error;
  std::optional<Json> settings = ParseJson(text, error);
  if (!settings) return file.string() + ": not JSON: " + error;
  if (!settings->is_object()) return file.string() + ": expected an object of settings";
  ReplaceBase(*settings, base);
  body = Json{{"settings", *settings}}.dump(-1, ' ', false, Json::error_handler_t::replace);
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
  const fs::path folder = options.folder;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) {
    err << "hollowmere: serve folder " << folder.string() << " cannot be resolved: " << ec.message() << "\n";
    return 2;
  }
  // Lines from every thread, each whole and in the order given. The thread that finds
  // nobody writing writes what has come meanwhile too, in one write, so that the server's
  // threads never queue behind each other's writes.
  std::mutex outLock;
  std::string pending;
  bool writing = false;
  auto say = [&](const std::string& line) {
    std::unique_lock hold(outLock);
    pending.append(line).push_back('\n');
    if (writing) return;  // written by the thread writing now, before it stops
    writing = true;
    while (!pending.empty()) {
      std::string lines;
      lines.swap(pending);
      hold.unlock();
      out << lines << std::flush;
      hold.lock();
    }
    writing = false;
  };

  // Declared in this order so that they go in the reverse one: the service's thread
  // finishes first, then the connections, then the service.
  std::unique_ptr<LeaderboardServer> service;
  Metrics metrics;
  ServeRoutes routes(root, say, options.signInsPerMinute, options.signInBurst, metrics);
  HttpServer server(routes, options.limits, say);
  server.Observe([&metrics](const std::string& method, const std::string& path, int status, double seconds) {
    metrics.Answered(method, path, status, seconds);
  });
  OperatorRoutes operatorRoutes(routes);
  HttpServer operators(operatorRoutes, options.limits, [](const std::string&) {});
  struct Finish {
    ServeRoutes& routes;
    HttpServer& server;
    HttpServer& operators;
    ~Finish() {
      operators.Stop();
      server.Stop();
      routes.Finish();
    }
  } finish{routes, server, operators};

  const bool tls = options.certificate.has_value();
  if (tls) {
    if (std::string fault = server.UseTls({*options.certificate, *options.key}); !fault.empty()) {
      err << "hollowmere: " << fault << "\n";
      return 2;
    }
  }

  // The leaderboard service, when the folder names leaderboards.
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
    LeaderboardService settings;
    if (std::string fault = ReadLeaderboardNames(names, settings.leaderboards); !fault.empty()) {
      err << "hollowmere: " << fault << "\n";
      return 2;
    }
    settings.databaseSeconds = options.databaseSeconds;
    settings.tokenSeconds = static_cast<std::int64_t>(options.tokenDays * 86400);
    settings.clock = options.clock;
    settings.database = options.database.value_or(options.scores.value_or(folder / "leaderboard.db").string());
    try {
      service = std::make_unique<LeaderboardServer>(settings);
    } catch (const std::exception& e) {
      err << "hollowmere: " << e.what() << "\n";
      return 2;
    }
    routes.HostService(service.get(), options.database ? std::vector<fs::path>{} : DatabaseFiles(settings.database));
    serviceLine = "leaderboards";
    for (const std::string& name : settings.leaderboards) serviceLine += " " + name;
    serviceLine += ", scores kept in " + service->Where();
  } else if (options.scores || options.database) {
    err << "hollowmere: " << (options.scores ? "--scores" : "--db") << " needs the leaderboards named in "
        << names.string() << "\n";
    return 2;
  }

  std::string why;
  const int port = server.Listen(options.host, options.port, why);
  if (port <= 0) {
    err << "hollowmere: cannot listen on " << options.host << ":" << options.port << " (" << why << ")\n";
    return 1;
  }
  int operatorPort = 0;
  if (options.metricsPort) {
    operatorPort = operators.Listen(options.metricsHost, *options.metricsPort, why);
    if (operatorPort <= 0) {
      err << "hollowmere: cannot listen on " << options.metricsHost << ":" << *options.metricsPort << " (" << why << ")\n";
      return 1;
    }
  }
  const std::string base = std::string(tls ? "https" : "http") + "://" + options.host + ":" + std::to_string(port);
  routes.SetBase(base);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (options.handleSignals) pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit it

  const int threads =
      options.threads > 0 ? options.threads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
  server.Start(threads);
  if (operatorPort > 0) operators.Start(1);
  say("serving " + folder.string() + " at " + base);
  say(serviceLine);
  if (operatorPort > 0)
    say("health and metrics at http://" + options.metricsHost + ":" + std::to_string(operatorPort) + " (/health, /metrics)");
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
  operators.Stop();
  server.Stop();
  routes.Finish();
  say("stopped");
  return 0;
}

}  // namespace hollowmere
