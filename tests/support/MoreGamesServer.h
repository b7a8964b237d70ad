// The menu's more-games panel against a real server on 127.0.0.1 speaking the
// protocol of `hollowmere serve`: sign-in, configuration answers, icons and faults.
// Shared by the tests of the more-games components.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImageFixtures.h"
#include "LocalServer.h"
#include "ScriptedRemoteConfig.h"
#include "TempFolder.h"
#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "MoreGames/MyMoreGamesHolder.h"
#include "MoreGames/MyMoreGamesManger.h"
#include "MoreGames/Scripts/GameEntryItem.h"
#include "MoreGames/Scripts/MoreGamesManager.h"
#include "GameComponents.h"
#include "core/Engine.h"
#include "kits/remote/OnlineRemoteConfig.h"
#include "runtime/PlatformComponents.h"
#include "runtime/Runtime.h"
#include "scene/ObjectCopy.h"
#include "scene/SceneFile.h"
#include "web/DataFolder.h"
#include "web/ImageCodec.h"
#include "web/WebClient.h"
#include "web/Worker.h"

namespace hollowmere::moregamestest {

using namespace std::chrono_literals;
using hmtest::LocalServer;
using Json = nlohmann::json;

// The registry is allocated on the first call and is not deleted, so the reference stays valid for
// whatever still holds it while the process shuts down.
inline const hm::ComponentRegistry& Types() {
  static hm::ComponentRegistry* r = [] {
    auto* registry = new hm::ComponentRegistry;
    hm::RegisterPlatformComponents(*registry);
    RegisterGameComponents(*registry);
    return registry;
  }();
  return *r;
}

// The menu's panel as content has it: a hidden panel with a list, and the entry
// template (icon, title, a button wired to GoToUrl) under a hidden holder.
inline std::string MenuScene(const std::string& catalogueComponents) {
  // The argument is spliced between the brackets of the "remote" object's component array, so it
  // must be zero or more JSON objects separated by commas, without brackets of its own. The
  // fixture looks up "list" and "panel" by id, so renaming either here breaks its helpers.
  return R"({"name": "Menu", "objects": [
    {"id": "panel", "name": "More games", "shown": false},
    {"id": "list", "name": "List", "parent": "panel", "position": [0, -50, 0]},
    {"id": "templates", "name": "Templates", "shown": false, "position": [100, 0, 0]},
    {"id": "entry", "name": "Entry", "parent": "templates", "position": [0, 30, 0],
     "components": [{"type": "GameEntryItem", "fields": {"IconImage": "entryIcon", "Title": "entryTitle"}}]},
    {"id": "entryIcon", "name": "Icon", "parent": "entry", "components": [{"type": "Image"}]},
    {"id": "entryTitle", "name": "Title", "parent": "entry", "components": [{"type": "TextLabel"}]},
    {"id": "entryButton", "name": "Button", "parent": "entry", "components": [{"type": "Button", "fields":
      {"onClick": [{"call": "entry/GameEntryItem.GoToUrl"}]}}]},
    {"id": "board", "name": "Leaderboard", "shown": false},
    {"id": "remote", "name": "Remote", "components": [)" +
         catalogueComponents + R"(]}
  ]})";
}
// The field values are object ids from MenuScene, so this text has meaning only inside that scene.
inline const char* kManager =
    R"({"type": "MoreGamesManager", "fields": {"GameEntryTemplate": "entry", "allMoreGames": "panel", "GameEntryParent": "list"}})";
// Two components in one string: the comma between them is what keeps the array in MenuScene well
// formed.
inline const char* kHolderAndManger =
    R"({"type": "MyMoreGamesHolder", "fields": {"leaderBoard": "board"}},
       {"type": "MyMoreGamesManger", "fields": {"GameEntryTemplate": "entry", "allMoreGames": "panel", "GameEntryParent": "list"}})";

// Builds one item per address, numbered from 0, so two addresses give "Game 0" and "Game 1".
// Addresses may repeat. Starting from Json::array() makes an empty list come out as "Items":[] and
// not as null.
inline std::string Catalogue(const std::vector<std::string>& iconUrls) {
  Json items = Json::array();
  for (std::size_t i = 0; i < iconUrls.size(); ++i)
    items.push_back({{"GameName", "Game " + std::to_string(i)},
                     {"GameUrl", "https://games.example.invalid/" + std::to_string(i)},
                     {"GameIconUrl", iconUrls[i]}});
  return Json{{"Items", items}}.dump();
}

// The configuration server of `hollowmere serve`'s protocol, with icons and faults.
class Server {
 public:
  Server() {
    auto& r = s.Routes();
    r.Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content(R"({"playerId": "0123456789abcdef0123456789abcdef"})", "application/json");
    });
    r.Post("/v1/config", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      // With exceptions turned off, a body that is not JSON is recorded as a discarded value, so a
      // test can still see that the request came.
      requests.push_back(Json::parse(req.body, nullptr, false));
      res.set_content(Json{{"settings", settings}}.dump(), "application/json");
    });
    r.Get(R"(/icons/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      auto it = icons.find(req.matches[1]);
      if (it == icons.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "image/png");
    });
    // c.png, sent only once the test lets it go (bounded): an icon still under way.
    r.Get("/held.png", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait, so a test can tell that the request has arrived while its answer
      // is still held back.
      ++heldAsked;
      // At most 1000 waits of 10 ms, about ten seconds. The lock is taken only after this loop;
      // holding it here would block the configuration and icon routes for as long as the icon is
      // held.
      for (int i = 0; i < 1000 && !release && !s.Stopping(); ++i) std::this_thread::sleep_for(10ms);
      std::lock_guard lock(m);
      res.set_content(icons["c.png"], "image/png");
    });
    r.Get("/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    r.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
      // Promises 100,000 bytes, sends 1,000 on the first call, then returns false at offset 1,000,
      // so the body breaks off with 99,000 bytes outstanding.
      res.set_content_provider(100000, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write(std::string(1000, 'x').data(), 1000);
        return true;
      });
    });
    r.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
        // One byte goes out about every 200 ms (20 waits of 10 ms) and the body is never finished.
        // The wait is cut into short sleeps so that stopping the server is noticed quickly.
        for (int i = 0; i < 20 && !s.Stopping(); ++i) std::this_thread::sleep_for(10ms);
        if (s.Stopping()) return false;
        sink.write("x", 1);
        return true;
      });
    });
    r.Get("/big-length", [](const httplib::Request&, httplib::Response& res) {
      // 9 MiB, or 9,437,184 bytes, with the length stated in the headers, so a client can know the
      // size before reading the body.
      res.set_content(std::string(9u << 20, 'x'), "image/png");
    });
    r.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
        // The same 9 MiB with no length stated: 144 pieces of 64 KiB, then done() once the offset
        // reaches 9,437,184. A client learns the size only by counting what arrives.
        if (offset >= (9u << 20)) {
          sink.done();
          return true;
        }
        std::string part(64 * 1024, 'x');
        sink.write(part.data(), part.size());
        return true;
      });
    });
    r.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
    r.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
    r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Last, because the routes have to be in place before the server begins to listen.
    s.Start();
  }
  // Adds or replaces an icon under the lock the handlers take, so a test may change one while the
  // server is running.
  void Icon(const std::string& name, std::string bytes) {
    std::lock_guard lock(m);
    icons[name] = std::move(bytes);
  }
  void Set(Json values) {
    std::lock_guard lock(m);
    settings = std::move(values);
  }
  // Returns a copy made under the lock, so the caller can go through it while handlers add further
  // requests.
  std::vector<Json> Requests() {
    std::lock_guard lock(m);
    return requests;
  }
  std::string Url(const std::string& path) const { return s.Url(path); }

  LocalServer s;
  std::mutex m;
  Json settings = Json::object();
  std::map<std::string, std::string> icons;
  std::vector<Json> requests;
  // Nothing here sets it back, so once a test makes it true, later requests for /held.png are
  // answered without waiting.
  std::atomic<bool> release{false};
  std::atomic<int> heldAsked{0};
};

// Every byte of the picture is 200, at four bytes a pixel: 75 by 40 takes 12,000 bytes. The cast
// comes first so that the product is worked out in size_t and not in int.
inline std::string Png(int width, int height) {
  hm::Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 200)};
  const std::vector<std::uint8_t> bytes = hm::EncodePng(p).Value();
  return std::string(bytes.begin(), bytes.end());
}

// A test calls Launch or LaunchScripted, lets frames run with Settle or FrameUntil, then reads the
// outcome through the helpers at the end. Those helpers use the engine and the scene unchecked, so
// they need a launch first.
class MoreGamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<test::TempFolder>("hm-moregames");
    dir = temp->path();
    server.Icon("a.png", Png(75, 40));
    // JPEG bytes under a .png name, which the icon route also sends as image/png: the name and the
    // content type both disagree with the contents.
    server.Icon("b.png", hmtest::ReadFileText(hmtest::TestData("jpeg/valid/testorig.jpg")));
    server.Icon("c.png", Png(8, 8));
  }
  void TearDown() override {
    // The engine goes before the folder, since that folder is its data folder.
    engine.reset();
    temp.reset();
  }

  // A fresh engine on the data folder (a new launch), with the scene loaded.
  void Launch(const std::string& components, bool online = true) {
    Start();
    // Configured between Start and Load because Load already runs the first frame. Offline means
    // an empty server address; the test server itself keeps running.
    engine->InstalledKit<hm::OnlineRemoteConfig>().Configure({online ? server.Url("") : "", "hollowmere", "test"});
    Load(components);
  }
  // The same with a scripted kit in place of the embedded one.
  hmtest::ScriptedRemoteConfig& LaunchScripted(const std::string& components) {
    Start();
    auto kit = std::make_unique<hmtest::ScriptedRemoteConfig>();
    // Taken before the move, which leaves `kit` empty. The reference must not be used after the
    // next Start or TearDown, which destroy the engine.
    hmtest::ScriptedRemoteConfig& scripted = *kit;
    engine->InstallKit<hm::RemoteConfig>(std::move(kit));
    Load(components);
    return scripted;
  }
  void Start() {
    // The old engine is destroyed before the new one is made, so two never share the data folder.
    // `dir` stays the same, so files from an earlier launch in the test are there for the next.
    engine.reset();
    hm::RuntimeOptions options;
    options.dataFolder = dir;
    engine = hm::MakeEngine(options);
    hm::InstallObjectCopier(*engine, Types());
  }
  void Load(const std::string& components) {
    std::vector<hm::SceneError> errors;
    // Shared with the build function, which the engine keeps after Load returns.
    auto file = std::make_shared<hm::SceneFile>(hm::SceneFile::FromText(MenuScene(components), "menu.json", Types(), errors));
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    engine->SetBuildList({{"Menu", [file](hm::Engine& e) { return file->Build(e); }}});
    engine->LoadScene(0);
    engine->Frame();
  }
  // Frames until nothing is under way on the network and the log is quiet for a while.
  // Frames, the network polled before each, until `done()` holds or 2,000 have passed.
  template <class Done>
  void FrameUntil(Done done) {
    auto& web = hm::WebClient::Of(*engine);
    for (int i = 0; i < 2000 && !done(); ++i) {
      web.Poll(5);
      engine->Frame();
    }
  }

  // The manager launched, loading a catalogue of two icons and a third that the server
  // holds, framed until that one is asked for; gives the two icons' address.
  std::string LoadUntilTheHeldIcon() {
    Launch(kManager, false);
    Settle();
    Manager().isShowGames = true;
    const std::string a = server.Url("/icons/a.png");
    Manager().LoadFormJson(Catalogue({a, a, server.Url("/held.png")}));
    // On return the third icon's request is normally still waiting in the server, until the test
    // sets `release` or the hold runs out.
    FrameUntil([&] { return server.heldAsked != 0; });
    return a;
  }

  // Needs five frames in a row with no request in flight and no worker job pending, because a
  // frame may start new work from what has just finished. One busy frame after four quiet ones
  // sets the count back to 0.
  void Settle() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    auto& web = hm::WebClient::Of(*engine);
    int quiet = 0;
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
      web.Poll(5);
      engine->Frame();
      quiet = web.InFlight() == 0 && hm::Worker::Of(*engine).Pending() == 0 ? quiet + 1 : 0;
    }
    // The loop also ends at its 30-second limit, so these checks tell a settled engine from one
    // that ran out of time.
    ASSERT_EQ(web.InFlight(), 0u) << "the network did not settle";
    ASSERT_EQ(hm::Worker::Of(*engine).Pending(), 0u) << "the icons' work did not settle";
  }
  // Looks at the direct children of "list" and passes over those without a GameEntryItem. The
  // template sits under "templates", so it is not among them.
  std::vector<GameEntryItem*> Entries() const {
    std::vector<GameEntryItem*> out;
    for (const auto& child : engine->FindById("list")->Children())
      if (auto* item = child->Get<GameEntryItem>()) out.push_back(item);
    return out;
  }
  std::vector<std::int32_t> EntryIndexes() const {
    std::vector<std::int32_t> out;
    for (auto* e : Entries()) out.push_back(e->index);
    return out;
  }
  // Counts lines of any level whose whole text is equal to `text`; a line that merely contains it
  // does not count.
  int Count(std::string_view text) const {
    int n = 0;
    for (const auto& l : engine->GetLog().Lines()) n += l.text == text;
    return n;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& l : engine->GetLog().Lines())
      if (l.level == hm::LogLevel::Error) out.push_back(l.text);
    return out;
  }
  // The space after the slash is part of the file name: index 2 gives "/ Icon2.jpg" in the data
  // folder. The ending is the same whatever format the icon was served in.
  std::string IconFile(int index) const { return dir.string() + "/ Icon" + std::to_string(index) + ".jpg"; }
  bool PanelShown() const { return engine->FindById("panel")->IsShown(); }
  // Dereferenced unchecked, so the loaded scene must hold a MoreGamesManager, as one built with
  // kManager does.
  MoreGamesManager& Manager() const { return *engine->FindFirst<MoreGamesManager>(); }
  // The fallback is 0, so a missing key and a stored 0 look the same.
  std::int32_t Pref(std::string_view key) const { return engine->Preferences().ReadInt(key, 0); }

  // GoogleTest makes a new fixture object for each test, so recorded requests, icons and settings
  // start afresh there, but they carry over between launches within one test.
  Server server;
  std::unique_ptr<test::TempFolder> temp;
  std::filesystem::path dir;
  std::unique_ptr<hm::Engine> engine;
};

}  // namespace hollowmere::moregamestest
