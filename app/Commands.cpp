#include "Commands.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>
#include <chrono>
#include <csignal>
#include <thread>

#include <stdlib.h>  // mkdtemp

#include "AllComponents.h"
#include "Console.h"
#include "ConsoleStory.h"
#include "ScenePicture.h"
#include "Script.h"
#include "Session.h"
#include "StatusLine.h"
#include "Transcript.h"
#include "Verbs.h"
#include "WebFront.h"
#include "core/Engine.h"
#include "core/Text.h"
#include "kits/KitTrace.h"
#include "kits/ads/SimulatedAds.h"
#include "kits/remote/OnlineRemoteConfig.h"
#include "kits/services/OnlineGameServices.h"
#include "runtime/Runtime.h"
#include "scene/ObjectCopy.h"
#include "web/UrlOpener.h"
#include "web/WebClient.h"
#include "web/Worker.h"
#include "scene/BuildList.h"
#include "scene/ContentCheck.h"
#include "store/SaveStore.h"

#ifndef HM_DEFAULT_CONTENT
#define HM_DEFAULT_CONTENT "content"
#endif
#ifndef HM_WEB_ROOT
#define HM_WEB_ROOT "web"
#endif

namespace hollowmere {

namespace fs = std::filesystem;

namespace {

// A command's refusal: "hollowmere: WHY" on standard error, and the exit code for bad input.
int Refused(std::ostream& err, const hm::Status& why) {
  err << "hollowmere: " << why.Why() << "\n";
  return kExitBadInput;
}

hm::Result<fs::path> ResolveContent(const std::optional<fs::path>& given) {
  const fs::path folder = given ? *given : fs::path(HM_DEFAULT_CONTENT);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return folder;
  std::string why = "content folder " + folder.string();
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    why += " cannot be reached: " + ec.message();  // a folder on the way that may not be searched
  else why += " not found";
  return hm::Status::Fail(why + (given ? "" : " (the default; give one with --content DIR)"));
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  static hm::Result<std::unique_ptr<TempFolder>> Make() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "hollowmere-run-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return hm::Status::Fail("cannot make a temporary data folder");
    return std::unique_ptr<TempFolder>(new TempFolder(pattern));
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  // Private, so that path_ can only be a folder Make has just created: the destructor deletes
  // whatever lies under it.
  explicit TempFolder(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

// The remote configuration server of the content (remote.json): none when the file is
// absent; a faulty file is reported and gives none.
hm::RemoteSettings ReadRemoteSettings(const fs::path& content, std::ostream& err) {
  hm::RemoteSettings settings;
  const fs::path file = content / "remote.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) return settings;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const hm::Result<hm::json::Value> j = hm::json::Parse(text);
  hm::Status read = j.GetStatus();
  if (j && !j->is_object()) read = hm::Status::Fail("expected an object");
  for (const char* key : {"address", "projectId", "environment"})
    if (read && j->contains(key) && !(*j)[key].is_string())
      read = hm::Status::Fail(std::string("\"") + key + "\" is not a text");
  if (!read) {
    err << file.string() << ": " << read.Why() << " (playing offline)\n";
    return settings;
  }
  settings.address = j->value("address", "");
  settings.projectId = j->value("projectId", "");
  settings.environment = j->value("environment", "");
  return settings;
}

// An engine playing the content, with its trace going to `out`.
class Game {
 public:
  // nullptr (with the reason written to `err` or the trace) when the content cannot start.
  static std::unique_ptr<Game> Start(const fs::path& content, std::optional<fs::path> data, bool temporaryData,
                                     std::uint64_t seed, std::ostream& out, std::ostream& err,
                                     const GameOptions& gameOptions,
                                     const std::function<void(hm::Engine&)>& beforeFirstLoad = {}) {
    std::unique_ptr<Game> g(new Game);
    std::vector<hm::SceneError> errors;
    std::vector<hm::SceneEntry> list = hm::MakeBuildList(content, AllComponents(), errors);
    if (!errors.empty()) {
      for (const auto& e : errors) err << e.ToString() << "\n";
      return nullptr;
    }
    if (temporaryData) {
      hm::Result<std::unique_ptr<TempFolder>> temp = TempFolder::Make();
      if (!temp) {
        Refused(err, temp.GetStatus());
        return nullptr;
      }
      g->temp_ = std::move(temp).Value();
      data = g->temp_->Path();
    }
    // A temporary folder's name differs from run to run: the trace must not.
    auto hideTemp = [temp = g->temp_ ? g->temp_->Path().string() : std::string()](std::string text) {
      for (std::size_t at; !temp.empty() && (at = text.find(temp)) != std::string::npos;)
        text.replace(at, temp.size(), "<temporary data folder>");
      return text;
    };
    hm::RuntimeOptions options;
    options.dataFolder = data;
    options.seed = seed;
    // The temporary folder goes away with the run: nothing in it has to outlast a crash.
    options.stores.durable = !temporaryData;
    options.stores.trace = [&out, hideTemp](std::string_view line) {
      out << "[store] " << hideTemp(std::string(line)) << "\n";
    };
    g->engine_ = hm::MakeEngine(options);
    hm::Engine& engine = *g->engine_;
    hm::InstallObjectCopier(engine, AllComponents());
    hm::RemoteSettings remote = ReadRemoteSettings(content, err);
    if (gameOptions.remote) remote.address = *gameOptions.remote;
    engine.InstalledKit<hm::OnlineRemoteConfig>().Configure(remote);
    // The leaderboard service is hosted by the same server: no address plays offline.
    engine.InstalledKit<hm::OnlineGameServices>().SetAddress(remote.address);
    hm::UrlOpener::Of(engine).SetProgram(gameOptions.opener);
    if (gameOptions.adsReady) engine.InstalledKit<hm::SimulatedAds>().KeepLoaded();
    if (!gameOptions.caFile.empty()) hm::WebClient::Of(engine).SetCaFile(gameOptions.caFile);
    auto print = [&out, hideTemp](const hm::LogLine& l) {
      out << (l.level == hm::LogLevel::Info ? "[info] " : "[error] ") << hideTemp(l.text) << "\n";
    };
    for (const auto& l : engine.GetLog().Lines()) print(l);  // written while the stores opened
    engine.GetLog().sink = print;
    for (const auto& l : hm::KitTrace::Of(engine).Lines()) out << l << "\n";  // written while the engine was made
    hm::KitTrace::Of(engine).sink = [&out](const std::string& line) { out << line << "\n"; };
    // Bad content ends a run: the session learns of each load that fails.
    engine.onSceneLoaded = [&out, &engine, game = g.get()](const hm::Scene& s, bool loaded) {
      CountSceneLoad(engine);
      if (!loaded) game->loadFailed_ = true;
      out << "scene " << s.BuildIndex() << " " << hm::QuoteText(s.Name()) << (loaded ? " loaded" : " failed to load") << "\n";
    };
    engine.SetBuildList(std::move(list));
    if (beforeFirstLoad) beforeFirstLoad(engine);
    engine.LoadScene(0);
    engine.Frame();
    g->session_ = std::make_unique<Session>(engine, AllComponents());
    g->session_->hooks.status = StatusLine;
    g->session_->hooks.picture = [](Session& s, const std::string& file) {
      // A pipe or a device in the file's place would hold the game up until someone reads it.
      if (const hm::Status writable = CheckOutputFile(file); !writable)
        return hm::Status::Fail("cannot write the picture: " + writable.Why());
      return DrawScenePicture(s, StatusLine(s), file).GetStatus();
    };
    return g;
  }

  hm::Engine& GetEngine() { return *engine_; }
  Session& GetSession() { return *session_; }
  // Some scene failed to load since the last call.
  bool TakeLoadFailure() { return std::exchange(loadFailed_, false); }

 private:
  // engine_ and session_ are null until Start fills them, so the accessors above may be used only
  // on a game that Start returned.
  Game() = default;
  // Destroyed last to first: the session, the engine (closing the stores), then the folder.
  std::unique_ptr<TempFolder> temp_;
  // Declared before engine_, whose scene callback writes it, so it is still there while the engine
  // is being destroyed.
  bool loadFailed_ = false;
  std::unique_ptr<hm::Engine> engine_;
  std::unique_ptr<Session> session_;
};

// Ctrl-C and SIGTERM end a game shown in a browser at its loop's next turn, so that its
// history and record are written.
volatile std::sig_atomic_t gStop = 0;
extern "C" void OnStopSignal(int) { gStop = 1; }

void CatchStopSignals() {
  struct sigaction a {};
  a.sa_handler = OnStopSignal;
  sigemptyset(&a.sa_mask);
  sigaction(SIGINT, &a, nullptr);
  sigaction(SIGTERM, &a, nullptr);
}

// The web front for `--web`, told on `trace`; or why it cannot serve.
hm::Result<std::unique_ptr<WebFront>> StartWeb(Session& session, const std::string& address, bool takesInput,
                                               std::ostream& trace) {
  WebFrontOptions o;
  o.webRoot = HM_WEB_ROOT;
  o.takesInput = takesInput;
  if (const hm::Status parsed = ParseWebAddress(address, o); !parsed)
    return hm::Status::Fail("--web " + parsed.Why());
  hm::Result<std::unique_ptr<WebFront>> web = WebFront::Start(session, o);
  if (web) trace << "[web] the game is shown at " << (*web)->PageAddress() << "\n";
  return web;
}

void Summary(std::ostream& out, int passed, int failed) {
  out << passed << " passed, " << failed << " failed\n";
}

std::string DescribeValue(const hm::StoredValue& v) {
  return v.type == hm::StoreValueType::Int ? std::to_string(v.intValue) : FormatFloat(v.floatValue);
}

const char* TypeName(const hm::StoredValue& v) { return v.type == hm::StoreValueType::Int ? "int" : "float"; }

}  // namespace

hm::Result<fs::path> DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "hollowmere";
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share" / "hollowmere";
  return hm::Status::Fail("no data folder: neither XDG_DATA_HOME nor HOME is an absolute folder; give one with --data DIR");
}

int RunScripts(const GameOptions& options, const std::vector<fs::path>& files, std::ostream& out,
               std::ostream& err) {
  const hm::Result<fs::path> content = ResolveContent(options.content);
  if (!content) return Refused(err, content.GetStatus());
  if (files.empty()) {
    err << "hollowmere: no script to run\n";
    return kExitBadInput;
  }
  std::vector<ScriptError> errors;
  std::vector<Script> scripts;
  for (const auto& f : files) scripts.push_back(ReadScript(f, errors));
  for (const auto& s : scripts)
    for (const auto& c : s.commands)
      if (const hm::Status names = CheckNames(c, AllComponents()); !names) errors.push_back({s.where, c.line, names.Why()});
  if (!errors.empty()) {
    for (const auto& e : errors) err << e.ToString() << "\n";
    return kExitBadInput;
  }

  // The `set` lines a script starts with (a recording's starting values) are carried out
  // before the first scene loads, so the game starts from them as the recorded one did.
  std::size_t leading = 0;
  if (!scripts.empty())
    while (leading < scripts[0].commands.size() && scripts[0].commands[leading].Name() == "set") ++leading;
  int passed = 0, failed = 0;
  auto game = Game::Start(*content, options.data, !options.data, options.seed, out, err, options,
                          [&](hm::Engine& engine) {
                            for (std::size_t i = 0; i < leading; ++i) {
                              const Command& c = scripts[0].commands[i];
                              out << "> " << c.source << "\n";
                              if (const hm::Status set = ApplySet(engine, c); !set) {
                                ++failed;
                                out << scripts[0].where << ":" << c.line << ": " << c.source
                                    << " failed: " << set.Why() << "\n";
                              }
                            }
                          });
  if (!game) return kExitBadInput;
  if (game->TakeLoadFailure()) {
    out << "stopped: scene 0 could not be loaded\n";
    Summary(out, passed, failed);
    return kExitBadInput;
  }
  std::unique_ptr<WebFront> web;
  hm::FrameDriverHandle paced;
  if (options.web) {
    hm::Result<std::unique_ptr<WebFront>> started = StartWeb(game->GetSession(), *options.web, false, out);
    if (!started) return Refused(err, started.GetStatus());
    web = std::move(started).Value();
    CatchStopSignals();
    out << "[web] waiting for a page\n" << std::flush;
    std::vector<WebFront::Line> none;
    while (web->Pages() == 0 && !gStop) {
      web->Pump(none);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    web->Publish();
    // Each frame the scripts run waits for its moment of real time, and shows itself.
    auto next = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    hm::Engine& engine = game->GetEngine();
    paced = engine.AddFrameDriver([w = web.get(), next, &engine] {
      std::vector<WebFront::Line> ignored;  // a script plays: what pages send is refused
      w->Pump(ignored);
      w->Publish();
      *next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(engine.FrameLength()));
      const auto now = std::chrono::steady_clock::now();
      if (*next > now) std::this_thread::sleep_until(*next);
      else if (now - *next > std::chrono::milliseconds(250)) *next = now;
    });
  }
  for (const auto& s : scripts) {
    if (gStop) break;
    out << "== " << s.where << "\n";
    for (const auto& c : s.commands) {
      if (&s == &scripts[0] && static_cast<std::size_t>(&c - s.commands.data()) < leading) continue;
      if (gStop) break;
      RunLine(game->GetSession(), c, s.where, out, passed, failed, true, false);
      if (web) web->Publish();
      if (game->TakeLoadFailure()) {
        out << s.where << ":" << c.line << ": stopped: a scene could not be loaded\n";
        Summary(out, passed, failed);
        return kExitBadInput;
      }
    }
  }
  Summary(out, passed, failed);
  return failed ? kExitFailed : kExitOk;
}

namespace {
// The given data folder, else the default one, or why there is none.
hm::Result<fs::path> DataFolderOr(const std::optional<fs::path>& given) {
  if (given) return *given;
  return DefaultDataFolder();
}
}  // namespace

int Play(const GameOptions& options, std::istream& in, std::ostream& out, std::ostream& err, bool terminal) {
  const hm::Result<fs::path> content = ResolveContent(options.content);
  if (!content) return Refused(err, content.GetStatus());
  const hm::Result<fs::path> data = DataFolderOr(options.data);
  if (!data) return Refused(err, data.GetStatus());
  // On a terminal the trace is shown between the lines being typed, by the console.
  std::ostringstream trace;
  // What the data folder holds before the game starts: a recording starts by setting it.
  std::string startingValues;
  std::size_t held = 0;
  // Piped, what the console prints and the game's trace go out through one stream, in the
  // order they came, and into a transcript while one is written.
  Transcript transcript;
  TranscriptTee tee(out.rdbuf(), transcript);
  std::ostream teed(&tee);
  std::ostream& shown = terminal ? out : teed;
  auto game = Game::Start(*content, *data, false, options.seed, terminal ? trace : shown, err, options,
                          [&](hm::Engine& engine) {
                            for (const hm::StoredValue& v : engine.Save().List()) {
                              startingValues += "set save " + hm::QuoteText(v.key) + " " + DescribeValue(v) + "\n";
                              ++held;
                            }
                            for (const hm::StoredValue& v : engine.Preferences().List()) {
                              startingValues += "set pref " + hm::QuoteText(v.key) + " " + DescribeValue(v) + "\n";
                              ++held;
                            }
                          });
  if (!game) return kExitBadInput;
  if (options.record && held > 0)
    err << "hollowmere: the data folder " << data->string() << " already holds " << held << " saved value"
        << (held == 1 ? "" : "s") << "; the record starts by setting them, so that its replay starts from them too\n";
  if (game->TakeLoadFailure()) (terminal ? trace : shown) << "scene 0 could not be loaded\n";
  // A player at a terminal sees an icon as soon as its work is done; piped lines, like
  // `run`, see it a fixed number of frames later, for the same trace on any machine.
  if (terminal) hm::Worker::Of(game->GetEngine()).SetFramesToWait(0);
  ConsoleSetup setup;
  setup.session = &game->GetSession();
  setup.in = &in;
  setup.out = &shown;
  setup.terminal = terminal;
  setup.transcript = &transcript;
  setup.transcriptTeed = !terminal;
  setup.trace = terminal ? &trace : nullptr;
  setup.record = options.record;
  setup.recordHeader = "# Recorded by hollowmere play --seed " + std::to_string(options.seed) + " --content " +
                       content->string() + "\n# Replay: hollowmere run --seed " + std::to_string(options.seed) +
                       " --content " + content->string() + " THIS-FILE (on a fresh data folder)\n" + startingValues;
  setup.history = *data / "console-history";
  setup.data = *data;
  setup.takeLoadFailure = [g = game.get()] { return g->TakeLoadFailure(); };
  setup.story = MakeStoryTeller(game->GetSession());
  setup.summary = [g = game.get()](double seconds) { return SessionSummary(g->GetSession(), seconds); };
  std::unique_ptr<WebFront> web;
  if (options.web) {
    hm::Result<std::unique_ptr<WebFront>> started =
        StartWeb(game->GetSession(), *options.web, true, terminal ? trace : shown);
    if (!started) return Refused(err, started.GetStatus());
    web = std::move(started).Value();
    setup.beside = ConsoleSetup::Beside{[w = web.get()](std::vector<ConsoleSetup::Line>& lines) {
                                          std::vector<WebFront::Line> page;
                                          w->Pump(page);
                                          for (auto& l : page) lines.push_back({std::move(l.text), l.input});
                                        },
                                        [w = web.get()] { w->Publish(); }};
    CatchStopSignals();
    setup.stop = &gStop;
  }
  return RunConsole(setup);
}

int CheckContentFolder(const std::optional<fs::path>& given, std::ostream& out, std::ostream& err) {
  const hm::Result<fs::path> content = ResolveContent(given);
  if (!content) return Refused(err, content.GetStatus());
  std::vector<hm::SceneError> listErrors;
  const auto list = hm::ReadBuildList(*content, listErrors);
  if (!listErrors.empty()) {
    for (const auto& e : listErrors) err << e.ToString() << "\n";
    return kExitBadInput;
  }
  const auto faults = hm::CheckContent(*content, AllComponents());
  for (const auto& f : faults) out << f.ToString() << "\n";
  if (faults.empty()) {
    out << content->string() << ": " << list.size() << " scene" << (list.size() == 1 ? "" : "s") << ", no faults\n";
    return kExitOk;
  }
  out << faults.size() << " fault" << (faults.size() == 1 ? "" : "s") << "\n";
  return kExitFailed;
}

int EditSaves(const SaveCommandOptions& o, std::ostream& out, std::ostream& err) {
  const hm::Result<fs::path> data = DataFolderOr(o.data);
  if (!data) return Refused(err, data.GetStatus());
  std::optional<nlohmann::json> value;
  if (o.action == "set") {
    value = ParseStoreValue(o.value);
    if (!value) {
      err << "hollowmere: '" << o.value << "' is neither a 32-bit int nor a float (a number with a '.')\n";
      return kExitBadInput;
    }
    if (o.preferences && !value->is_number_integer()) {
      err << "hollowmere: the preferences store holds ints only\n";
      return kExitBadInput;
    }
  }
  const char* file = o.preferences ? "preferences.db" : "save.db";
  std::error_code ec;
  // Looking never makes a folder or a store file.
  if (o.action != "set" && !fs::exists(*data / file, ec)) {
    if (o.action == "get") {
      err << "hollowmere: no value under " << hm::QuoteText(o.key) << " (no " << (*data / file).string() << ")\n";
      return kExitFailed;
    }
    return kExitOk;
  }

  hm::Log log;
  log.sink = [&err](const hm::LogLine& l) {
    if (l.level == hm::LogLevel::Error) err << "[error] " << l.text << "\n";
  };
  hm::StoreOptions options;
  options.lookOnly = o.action != "set";
  std::unique_ptr<hm::SaveStore> save;
  std::unique_ptr<hm::PreferencesStore> prefs;
  if (o.preferences) prefs = hm::OpenPreferencesStore(*data, log, options);
  else save = hm::OpenSaveStore(*data, log, options);
  const std::vector<hm::StoredValue> all = o.preferences ? prefs->List() : save->List();

  int code = kExitOk;
  if (o.action == "list") {
    for (const auto& v : all) out << v.key << " " << TypeName(v) << " " << DescribeValue(v) << "\n";
  } else if (o.action == "get") {
    const hm::StoredValue* found = nullptr;
    for (const auto& v : all)
      if (v.key == o.key) found = &v;
    if (found) {
      out << DescribeValue(*found) << "\n";
    } else {
      err << "hollowmere: no value under " << hm::QuoteText(o.key) << "\n";
      code = kExitFailed;
    }
  } else {
    if (value->is_number_integer()) {
      const auto v = static_cast<std::int32_t>(value->get<std::int64_t>());
      if (prefs) prefs->WriteInt(o.key, v);
      else save->WriteInt(o.key, v);
    } else {
      save->WriteFloat(o.key, static_cast<float>(value->get<double>()));
    }
  }
  if (log.ErrorCount() > 0 && code == kExitOk) code = kExitFailed;
  return code;
}

}  // namespace hollowmere
