// The remote switches and the more-games catalogue against a real server on
// 127.0.0.1: sign-in, configuration answers, icons, and every way they can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "../support/ImageFixtures.h"
#include "../support/LocalServer.h"
#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "MoreGames/MyMoreGamesHolder.h"
#include "MoreGames/MyMoreGamesManger.h"
#include "MoreGames/Scripts/GameEntryItem.h"
#include "MoreGames/Scripts/JsonHelper.h"
#include "MoreGames/Scripts/MoreGamesManager.h"
#include "GameComponents.h"
#include "core/Engine.h"
#include "runtime/PlatformComponents.h"
#include "runtime/Runtime.h"
#include "kits/remote/RemoteConfig.h"
#include "media/Controls.h"
#include "scene/ObjectCopy.h"
#include "scene/SceneFile.h"
#include "web/DataFolder.h"
#include "web/ImageCodec.h"
#include "web/UrlOpener.h"
#include "web/WebClient.h"

namespace hollowmere {
namespace {

using namespace std::chrono_literals;
using hmtest::LocalServer;
using Json = nlohmann::json;

// Built on first use and never freed, so references to it hold for the whole run. Both
// registrations are needed: the scene text names platform types such as Image as well as game
// types such as GameEntryItem.
const hm::ComponentRegistry& Types() {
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
std::string MenuScene(const std::string& catalogueComponents) {
  // The argument is spliced unchanged into the component array of "remote", so it must be one or
  // more JSON objects separated by commas. The ids used inside it have to match the objects listed
  // here.
  return R"({"name": "Menu", "objects": [
    {"id": "panel", "name": "More games", "shown": false},
    {"id": "list", "name": "List", "parent": "panel"},
    {"id": "templates", "name": "Templates", "shown": false},
    {"id": "entry", "name": "Entry", "parent": "templates",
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
// In this variant a single component both asks for the settings and fills the list.
const char* kManager =
    R"({"type": "MoreGamesManager", "fields": {"GameEntryTemplate": "entry", "allMoreGames": "panel", "GameEntryParent": "list"}})";
// In this variant the work is split: the holder asks for the settings and passes the catalogue
// text to MyMoreGamesManger, which fills the list. The holder also controls the leaderboard
// object.
const char* kHolderAndManger =
    R"({"type": "MyMoreGamesHolder", "fields": {"leaderBoard": "board"}},
       {"type": "MyMoreGamesManger", "fields": {"GameEntryTemplate": "entry", "allMoreGames": "panel", "GameEntryParent": "list"}})";

// The position is written into both the title and the page address, so an entry can be traced to
// its place in the catalogue. The .invalid domain is reserved and never resolves, so no real page
// can be reached.
std::string Catalogue(const std::vector<std::string>& iconUrls) {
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
  // Routes are registered before the server starts. The handlers run on the server's threads while
  // the test runs on its own, so those that touch the shared settings, icons or request list take
  // the lock first.
  Server() {
    auto& r = s.Routes();
    // Sign-in hands out one fixed id, which the worked example later looks for in the
    // configuration request.
    r.Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content(R"({"playerId": "0123456789abcdef0123456789abcdef"})", "application/json");
    });
    r.Post("/v1/config", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      // With exceptions turned off, a malformed body is recorded as a discarded value and does not
      // throw inside the handler. The request is recorded before the answer is chosen, so a
      // refused one is kept too.
      requests.push_back(Json::parse(req.body, nullptr, false));
      if (configDown) {
        res.status = 503;
        return;
      }
      res.set_content(Json{{"settings", settings}}.dump(), "application/json");
    });
    // A name that was not registered gives 404, which is how the tests get their "missing.png"
    // failure.
    r.Get(R"(/icons/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      auto it = icons.find(req.matches[1]);
      if (it == icons.end()) {
        res.status = 404;
        return;
      }
      // The type is image/png for each icon, even one holding JPEG bytes, so the client has to
      // tell the format from the content.
      res.set_content(it->second, "image/png");
    });
    r.Get("/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    r.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
      // Promises 100000 bytes, sends 1000, and gives up when asked for more, so the connection
      // ends in the middle of the body.
      res.set_content_provider(100000, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write(std::string(1000, 'x').data(), 1000);
        return true;
      });
    });
    r.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
        // Waits about 200 ms before each byte, in 10 ms naps so that a stopping server is noticed
        // quickly. The body is never finished, which keeps a transfer open for as long as a test
        // needs it.
        for (int i = 0; i < 20 && !s.Stopping(); ++i) std::this_thread::sleep_for(10ms);
        if (s.Stopping()) return false;
        sink.write("x", 1);
        return true;
      });
    });
    r.Get("/big-length", [](const httplib::Request&, httplib::Response& res) {
      // 9 << 20 is 9437184 bytes. The body is set whole, so its length is announced in the headers
      // and the client can refuse it early.
      res.set_content(std::string(9u << 20, 'x'), "image/png");
    });
    r.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
        // The same 9 MiB, sent as 144 parts of 64 KiB without an announced length. The client can
        // notice the excess only by counting what arrives.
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
    // Redirects to itself, so only the client's own limit on redirects ends the request.
    r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Start();
  }
  // The name is only a lookup key and need not agree with the format of the bytes.
  void Icon(const std::string& name, std::string bytes) {
    std::lock_guard lock(m);
    icons[name] = std::move(bytes);
  }
  // Replaces the whole set of values. A key left out is therefore absent from the next answer and
  // does not keep its earlier value.
  void Set(Json values) {
    std::lock_guard lock(m);
    settings = std::move(values);
  }
  // Returns a copy made under the lock, so the caller can read it while handlers go on recording.
  std::vector<Json> Requests() {
    std::lock_guard lock(m);
    return requests;
  }
  std::string Url(const std::string& path) const { return s.Url(path); }

  LocalServer s;
  // Guards settings, icons and requests, which the test and the server's threads both use.
  std::mutex m;
  Json settings = Json::object();
  std::map<std::string, std::string> icons;
  std::vector<Json> requests;
  bool configDown = false;
};

std::string Png(int width, int height) {
  // Four bytes per pixel, all 200: a 75 by 40 picture takes 12000 bytes. The cast comes before the
  // multiplication so the product is computed as std::size_t.
  hm::Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 200)};
  const auto bytes = hm::EncodePng(p);
  return std::string(bytes.begin(), bytes.end());
}

// Gives each test its own server and data folder. Launch may be called several times in one test:
// preferences, the cached answer and icon files stay in the folder, so a later launch behaves like
// the next start of the same installation.
class MoreGamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep parallel runs out of each other's folders.
    dir = std::filesystem::temp_directory_path() /
          ("hm-moregames-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    server.Icon("a.png", Png(75, 40));
    // JPEG bytes under a .png name, for the test that expects the cache file to hold PNG all the
    // same.
    server.Icon("b.png", hmtest::ReadFileText(hmtest::TestData("jpeg/valid/testorig.jpg")));
    server.Icon("c.png", Png(8, 8));
  }
  void TearDown() override {
    // The engine goes first, while the folder it works on still exists.
    engine.reset();
    std::filesystem::remove_all(dir);
  }

  // A fresh engine on the data folder (a new launch), with the scene loaded.
  void Launch(const std::string& components, bool online = true) {
    // Ends the previous launch before the next engine opens the same folder.
    engine.reset();
    hm::RuntimeOptions options;
    options.dataFolder = dir;
    engine = hm::MakeEngine(options);
    // Entries are copies of the template object, so the copier has to be in place before a
    // catalogue is loaded.
    hm::InstallObjectCopier(*engine, Types());
    // The address is set before the scene loads, because the components in it start their fetch on
    // their own. With online false the kit is not pointed at the server.
    engine->Kit<hm::RemoteConfig>().Configure({online ? server.Url("") : "", "hollowmere", "test"});
    std::vector<hm::SceneError> errors;
    auto file = std::make_shared<hm::SceneFile>(hm::SceneFile::FromText(MenuScene(components), "menu.json", Types(), errors));
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    // The build function holds a shared pointer to the scene file, which keeps the file alive
    // after Launch returns.
    engine->SetBuildList({{"Menu", [file](hm::Engine& e) { return file->Build(e); }}});
    engine->LoadScene(0);
    engine->Frame();
  }
  // Frames until nothing is under way on the network and the log is quiet for a while.
  void Settle() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    auto& web = hm::WebClient::Of(*engine);
    int quiet = 0;
    // Quiet means five passes in a row with nothing in flight. A single idle pass is not enough,
    // since one finished transfer can lead to another in a later frame: sign-in, then
    // configuration, then icons. The 30 second limit turns a hang into a failure.
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
      web.Poll(5);
      engine->Frame();
      quiet = web.InFlight() == 0 ? quiet + 1 : 0;
    }
    ASSERT_EQ(web.InFlight(), 0u) << "the network did not settle";
  }
  // Follows the order of the list's children, which is the order in which the entries were
  // appended.
  std::vector<GameEntryItem*> Entries() const {
    std::vector<GameEntryItem*> out;
    for (const auto& child : engine->FindById("list")->Children())
      if (auto* item = child->Get<GameEntryItem>()) out.push_back(item);
    return out;
  }
  // These are catalogue positions, not places in the list: when the icon at 1 fails out of three,
  // the result is 0, 2.
  std::vector<std::int32_t> EntryIndexes() const {
    std::vector<std::int32_t> out;
    for (auto* e : Entries()) out.push_back(e->index);
    return out;
  }
  // Matches whole lines only, so counting "no ser" does not pick up "no ser catched".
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
  // The space before "Icon" belongs to the file name, and the .jpg ending says nothing about the
  // bytes.
  std::string IconFile(int index) const { return dir.string() + "/ Icon" + std::to_string(index) + ".jpg"; }
  bool PanelShown() const { return engine->FindById("panel")->IsShown(); }
  MoreGamesManager& Manager() const { return *engine->FindFirst<MoreGamesManager>(); }
  // A key that was never written reads as 0, so a 0 here does not prove that it exists.
  std::int32_t Pref(std::string_view key) const { return engine->Preferences().ReadInt(key, 0); }

  Server server;
  std::filesystem::path dir;
  std::unique_ptr<hm::Engine> engine;
};

TEST_F(MoreGamesTest, WorkedExampleFromTheServer) {
  server.Set({{"IsShowMoreGames", true},
              {"isPassedReview", true},
              {"JsonText", Catalogue({server.Url("/icons/a.png"), server.Url("/icons/b.png")})}});
  Launch(kManager);
  Settle();

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i]->index, i);
    EXPECT_EQ(entries[i]->GameUrl, "https://games.example.invalid/" + std::to_string(i));
    EXPECT_EQ(entries[i]->Title->text, "Game " + std::to_string(i));
    EXPECT_TRUE(entries[i]->Object().IsActive());
    const auto bytes = hmtest::ReadFileBytes(IconFile(i));
    EXPECT_EQ(hm::SniffImage(bytes), hm::ImageFormat::Png) << "the cache holds PNG bytes whatever the name says";
  }
  // The JPEG icon went through the PNG cache file and kept its size.
  ASSERT_TRUE(entries[1]->IconImage->sprite.picture);
  EXPECT_EQ(entries[1]->IconImage->sprite.picture->width, 227);
  EXPECT_EQ(entries[1]->IconImage->sprite.picture->height, 149);
  // An odd width: the pivot drops the remainder.
  const hm::Sprite& a = entries[0]->IconImage->sprite;
  EXPECT_EQ(a.rect, (hm::SpriteRect{0, 0, 75, 40}));
  EXPECT_EQ(a.pivotX, 37.0f);
  EXPECT_EQ(a.pivotY, 20.0f);

  EXPECT_TRUE(PanelShown());
  // Logged once although two entries were made, since only the last catalogue position acts on the
  // panel.
  EXPECT_EQ(Count("EnableMoreGamesPanel"), 1);
  // "new ser" marks an answer that came from the server, and "Called" a fetch that succeeded. The
  // offline launches in later tests log neither.
  EXPECT_EQ(Count("new ser"), 1);
  EXPECT_EQ(Count("Called"), 1);
  EXPECT_EQ(Pref("PASSED"), 1);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  // The template itself is untouched and still hidden with its holder.
  EXPECT_FALSE(engine->FindById("entry")->IsActive());
  EXPECT_EQ(engine->FindById("entry")->Get<GameEntryItem>()->GameUrl, "");

  // Each entry's button opens its own page.
  ASSERT_TRUE(engine->FindById("entryButton#2"));
  // "#2" is the second copy of the button, belonging to the entry with index 1, hence the page
  // ending in /1. The copied onClick must call its own entry; if it still pointed at the template,
  // the address would be empty.
  EXPECT_TRUE(engine->FindById("entryButton#2")->Get<hm::Button>()->Click());
  EXPECT_EQ(hm::UrlOpener::Of(*engine).Opened(), std::vector<std::string>{"https://games.example.invalid/1"});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // This component sends a score of 0, while the holder's first request sends 10.
  EXPECT_EQ(requests[0]["userAttributes"], (Json{{"score", 0}}));
  EXPECT_EQ(requests[0]["appAttributes"], Json::object());
  EXPECT_EQ(requests[0]["playerId"], "0123456789abcdef0123456789abcdef");
}

// Every icon fault, as the middle of three: logged with the load going on.
TEST_F(MoreGamesTest, IconFaultsSkipTheirEntryAndTheLoadGoesOn) {
  // Only the header makes this claim. At four bytes a pixel, 60000 by 60000 would need 14.4 GB, so
  // the picture has to be refused on its stated size.
  server.Icon("huge.png", hmtest::PngClaiming(60000, 60000));
  server.Icon("huge.jpg", hmtest::JpegClaiming(60000, 60000));
  server.Icon("cut.png", hmtest::CutShort(hmtest::ReadFileText(hmtest::TestData("png/valid/basn6a08.png"))));
  server.Icon("cut.jpg", hmtest::CutShort(hmtest::ReadFileText(hmtest::TestData("jpeg/valid/testorig.jpg"))));
  server.Icon("text.png", "no image here");
  struct Case {
    std::string what, path;
    bool downloadError;  // else "Texture is null"
    std::string errorHas;
  };
  const Case cases[] = {
      {"404", "/icons/missing.png", true, "404"},
      {"500", "/500", true, "500"},
      {"connection refused", "", true, "127.0.0.1"},
      {"reset mid-body", "/reset", true, ""},
      {"past the cap with a length", "/big-length", true, "larger than"},
      {"past the cap without a length", "/big-chunked", true, "larger than"},
      {"redirect to file", "/to-file", true, "file"},
      {"redirect to ftp", "/to-ftp", true, "ftp"},
      {"redirect loop", "/loop", true, "redirect"},
      {"text that is no image", "/icons/text.png", false, ""},
      {"png claiming huge dimensions", "/icons/huge.png", false, ""},
      {"jpeg claiming huge dimensions", "/icons/huge.jpg", false, ""},
      {"truncated png", "/icons/cut.png", false, ""},
      {"truncated jpeg", "/icons/cut.jpg", false, ""},
  };
  // Offline, so that the icons under test are the only transfers. All cases share this one launch.
  Launch(kManager, false);
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entries and log lines pile up from case to case, so each case measures against what was
    // there before it.
    const std::size_t before = Entries().size(), lines = engine->GetLog().Lines().size();
    // Nothing listens on the unused port, so that connection is refused.
    const std::string bad =
        c.path.empty() ? "http://127.0.0.1:" + std::to_string(hmtest::UnusedPort()) + "/x" : server.Url(c.path);
    // Without a server answer the switch stays off, so the test sets it by hand and feeds the
    // catalogue in directly.
    Manager().isShowGames = true;
    Manager().LoadFormJson(Catalogue({server.Url("/icons/a.png"), bad, server.Url("/icons/c.png")}));
    Settle();
    const auto entries = Entries();
    // Two of three arrive, with indexes 0 and 2: the failed one leaves a gap and the later entry
    // is not renumbered.
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before]->index, 0);
    EXPECT_EQ(entries[before + 1]->index, 2);
    std::vector<std::string> said;
    for (std::size_t i = lines; i < engine->GetLog().Lines().size(); ++i) said.push_back(engine->GetLog().Lines()[i].text);
    if (c.downloadError) {
      ASSERT_EQ(Errors().size(), 1u);
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(Errors()[0].rfind("Could not download image ", 0), 0u) << Errors()[0];
      EXPECT_NE(Errors()[0].find(c.errorHas), std::string::npos) << Errors()[0];
      // Errors reads the entire log, so it is emptied here to let the next download case find
      // exactly one error again.
      engine->GetLog().Clear();
    } else {
      EXPECT_TRUE(Errors().empty());
      // Counts only the lines added by this case, because earlier image faults leave the same text
      // in the log.
      EXPECT_EQ(std::count(said.begin(), said.end(), "Texture is null"), 1);
    }
    EXPECT_FALSE(hm::DataFolder::FileExists(IconFile(1))) << "a failed icon leaves no file";
  }
}

// The panel is handled when the entry for the last catalogue position is made. Losing index 1 of
// three still shows the panel; losing index 2 leaves it untouched, although two entries arrived.
// With one element the first position is also the last.
TEST_F(MoreGamesTest, CataloguePositionsDecideFilesEntriesAndThePanel) {
  const std::string a = server.Url("/icons/a.png"), gone = server.Url("/icons/missing.png");
  struct Case {
    std::string what, text;
    std::vector<std::int32_t> entries;
    int panel;  // 1 shown, 0 untouched (stays hidden), -1 hidden after being shown
    int errors;
    std::string info;
  };
  const Case cases[] = {
      {"index 1 unreachable", Catalogue({a, gone, a}), {0, 2}, 1, 1, ""},
      {"last index unreachable", Catalogue({a, a, gone}), {0, 1}, 0, 1, ""},
      {"empty Items", R"({"Items": []})", {}, 0, 0, ""},
      {"one element", Catalogue({a}), {0}, 1, 0, ""},
      {"empty text", "", {}, 0, 0, "External file url is null or empty"},
      {"not JSON", "{\"Items\": [", {}, 0, 1, ""},
      {"no Items", R"({"items": []})", {}, 0, 1, ""},
      {"Items not a list", R"({"Items": {"GameName": "x"}})", {}, 0, 1, ""},
      {"a member of the wrong type", R"({"Items": [{"GameName": 5, "GameUrl": "u", "GameIconUrl": "i"}]})", {}, 0, 1, ""},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), {}, 0, 1, ""},
      {"unknown members ignored, names exact",
       R"({"Items": [{"gamename": "no", "GameName": "A", "GameUrl": "u", "GameIconUrl": ")" + a + R"(", "x": 1}], "y": 2})",
       {0}, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new launch for each case gives an empty list and a hidden panel, unlike the icon fault
    // test, where entries add up.
    Launch(kManager, false);
    Settle();
    Manager().isShowGames = true;
    // Drops what the launch itself logged, so the counts below belong to this load alone.
    engine->GetLog().Clear();
    Manager().LoadFormJson(c.text);
    Settle();
    EXPECT_EQ(EntryIndexes(), c.entries);
    EXPECT_EQ(PanelShown(), c.panel == 1);
    EXPECT_EQ(static_cast<int>(Errors().size()), c.errors) << (Errors().empty() ? "" : Errors()[0]);
    if (!c.info.empty()) {
      EXPECT_EQ(Count(c.info), 1);
    }
    EXPECT_EQ(Count("EnableMoreGamesPanel"), c.panel == 1 ? 1 : 0);
  }
}

TEST_F(MoreGamesTest, FileNamesAndASecondShorterLoad) {
  // Eleven entries reach index 10, the first with two digits, which shows how the number is
  // written into the file name.
  std::vector<std::string> eleven(11, server.Url("/icons/c.png"));
  Launch(kManager, false);
  Settle();
  Manager().LoadFormJson(Catalogue(eleven));
  Settle();
  EXPECT_TRUE(hm::DataFolder::FileExists(dir.string() + "/ Icon10.jpg"));
  EXPECT_FALSE(hm::DataFolder::FileExists(dir.string() + "/ Icon010.jpg"));
  EXPECT_FALSE(PanelShown()) << "with the switch off the last entry hides the panel";

  Manager().isShowGames = true;
  Manager().LoadFormJson(Catalogue({server.Url("/icons/a.png")}));
  Settle();
  std::vector<std::int32_t> expected;
  // After both loads the list reads 0 to 10 and then 0 again: entries are added, while gamedatas
  // holds just the latest catalogue.
  for (int i = 0; i < 11; ++i) expected.push_back(i);
  expected.push_back(0);
  EXPECT_EQ(EntryIndexes(), expected) << "a second load appends";
  EXPECT_EQ(Manager().gamedatas.size(), 1u);
  EXPECT_TRUE(hm::DataFolder::FileExists(IconFile(10))) << "files of higher indexes stay";
  // The first load stored the 8 pixel wide icon under index 0, so a width of 75 means the new file
  // was written and read.
  EXPECT_EQ(Entries().back()->IconImage->sprite.picture->width, 75) << "index 0's file was replaced";
  EXPECT_TRUE(PanelShown());
}

TEST_F(MoreGamesTest, EverySamplePngLoadsAsAnIconWithItsSize) {
  std::vector<std::string> urls;
  std::vector<std::pair<int, int>> sizes;
  // Address and size are pushed in the same pass, so they stay paired whatever order the folder is
  // listed in.
  for (const auto& e : std::filesystem::directory_iterator(hmtest::TestData("png/valid"))) {
    if (e.path().extension() != ".png") continue;
    server.Icon(e.path().filename().string(), hmtest::ReadFileText(e.path().string()));
    urls.push_back(server.Url("/icons/" + e.path().filename().string()));
    // The expected size is read straight from the file's header, independently of the decoder
    // under test.
    sizes.push_back(hmtest::PngHeaderSize(hmtest::ReadFileBytes(e.path().string())));
  }
  // Without this floor, an empty sample folder would let the test pass with nothing checked.
  ASSERT_GT(urls.size(), 100u);
  Launch(kManager, false);
  Settle();
  Manager().LoadFormJson(Catalogue(urls));
  Settle();
  const auto entries = Entries();
  // Equal counts are required before the loop, which pairs entry i with sample i.
  ASSERT_EQ(entries.size(), urls.size()) << (Errors().empty() ? "" : Errors()[0]);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    const auto& picture = entries[i]->IconImage->sprite.picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, sizes[i].first);
    EXPECT_EQ(picture->height, sizes[i].second);
    // The division is done in whole numbers before the cast: a width of 75 gives 37, and a width
    // of 1 gives 0.
    EXPECT_EQ(entries[i]->IconImage->sprite.pivotX, static_cast<float>(sizes[i].first / 2));
  }
}

// Runs several launches on one data folder, so their order matters: each starts with the
// preferences and cached answer that the ones before it left behind.
TEST_F(MoreGamesTest, ReviewSwitchesAndTheInterval) {
  server.Set({{"isPassedReview", true}, {"AdsIntervalTime", 45}});
  Launch(kManager);
  // Launch runs a single frame and the answer is not in yet, so the value is still 30.
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 30.0f) << "until the answer: the pacer's own";
  Settle();
  EXPECT_EQ(Pref("PASSED"), 1);
  EXPECT_EQ(Manager().asdIntervalTime, 45);
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 45.0f);
  EXPECT_EQ(Count("External file url is null or empty"), 0) << "the switch is off";

  // AdsIntervalTime is missing from this answer, so the 45 of the first launch must give way to
  // the default of 10.
  server.Set({{"isPassedReview", false}, {"IsShowMoreGames", true}});
  Launch(kManager);
  Settle();
  EXPECT_EQ(Pref("PASSED"), 1) << "a later false never clears it";
  EXPECT_EQ(Manager().asdIntervalTime, 10) << "absent: the default";
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 10.0f);
  // The switch is on but the answer carries no JsonText, so the load is attempted and reports the
  // missing text.
  EXPECT_EQ(Count("External file url is null or empty"), 1);

  // Offline with a cached answer that would switch everything on: only the log changes.
  server.Set({{"isPassedReview2", true}, {"IsShowMoreGames", true}, {"JsonText", Catalogue({server.Url("/icons/a.png")})}});
  Launch(kHolderAndManger);
  Settle();
  EXPECT_EQ(Pref("PASSED2"), 1);
  // Set back to 0 so that a 1 seen afterwards could only have come from the offline launch that
  // follows.
  engine->Preferences().WriteInt("PASSED2", 0);
  Launch(kManager, false);
  Settle();
  EXPECT_EQ(Count("no ser catched"), 1);
  EXPECT_EQ(Count("Called"), 0) << "the fetch failed";
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 30.0f) << "no server answer: the pacer keeps its own";
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(Manager().isShowGames);
  EXPECT_EQ(Pref("PASSED2"), 0);

  // No answer ever cached and no player kept: origin 0.
  std::filesystem::remove(dir / "remote-config-cache.json");
  std::filesystem::remove(dir / "remote-player.json");
  Launch(kHolderAndManger, false);
  Settle();
  EXPECT_EQ(Count("Called"), 0) << "the holder cannot sign in offline and stops";
  // Unlike the holder, this component gets as far as reporting that there is no answer.
  Launch(kManager, false);
  Settle();
  EXPECT_EQ(Count("no ser"), 1);
  // Still the value written by the first launch, carried through all the later ones.
  EXPECT_EQ(Pref("PASSED"), 1);
}

TEST_F(MoreGamesTest, HolderHandsTheTextOnOnceAndShowsTheLeaderboard) {
  server.Set({{"IsShowMoreGames", true}, {"JsonText", Catalogue({server.Url("/icons/a.png"), server.Url("/icons/c.png")})}});
  Launch(kHolderAndManger);
  Settle();
  EXPECT_EQ(Count("calling more games"), 1);
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1}));
  EXPECT_TRUE(PanelShown());
  // The split variant shows the panel without the log line that MoreGamesManager writes.
  EXPECT_EQ(Count("EnableMoreGamesPanel"), 0);
  EXPECT_FALSE(engine->FindById("board")->IsShown()) << "second switch off, PASSED2 0";
  EXPECT_EQ(Pref("PASSED2"), 0);
  EXPECT_TRUE(MyMoreGamesManger::isShowMoreGames(*engine));

  // FetchConfigs: score 0, the handler attached twice now, still one hand-off.
  auto* holder = engine->FindFirst<MyMoreGamesHolder>();
  engine->GetLog().Clear();
  holder->FetchConfigs();
  Settle();
  EXPECT_EQ(Count("new ser"), 2) << "two attachments, two runs";
  EXPECT_EQ(Count("calling more games"), 0);
  EXPECT_EQ(Entries().size(), 2u);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The holder's own first request carries 10 and a call to FetchConfigs carries 0, so the order
  // of the two records tells them apart.
  EXPECT_EQ(requests[0]["userAttributes"]["score"], 10);
  EXPECT_EQ(requests[1]["userAttributes"]["score"], 0);

  // PASSED2 already 1: the board is shown at the answer even when the server says false.
  engine->Preferences().WriteInt("PASSED2", 1);
  Launch(kHolderAndManger);
  // Before the answer the board stays hidden even with PASSED2 at 1: the preference is acted on
  // when the answer arrives, not at load.
  EXPECT_FALSE(engine->FindById("board")->IsShown());
  Settle();
  EXPECT_TRUE(engine->FindById("board")->IsShown());
}

// An answer with the switch off does not use up the single hand-off. The later answer with the
// switch on still triggers it, and although its text is empty it is handed over once and reported
// once.
TEST_F(MoreGamesTest, HolderHandsOnAtTheFirstAnswerWithTheSwitchOn) {
  server.Set({{"IsShowMoreGames", false}, {"isPassedReview2", true}, {"JsonText", Catalogue({server.Url("/icons/a.png")})}});
  Launch(kHolderAndManger);
  Settle();
  EXPECT_EQ(Count("calling more games"), 0);
  EXPECT_TRUE(engine->FindById("board")->IsShown());
  EXPECT_EQ(Pref("PASSED2"), 1);
  server.Set({{"IsShowMoreGames", true}, {"JsonText", ""}});
  // Calling this attaches the handler a second time, so the next answer is handled twice.
  engine->FindFirst<MyMoreGamesHolder>()->FetchConfigs();
  Settle();
  EXPECT_EQ(Count("calling more games"), 1) << "two attachments ran, one hand-off";
  EXPECT_EQ(Count("External file url is null or empty"), 1);
}

TEST_F(MoreGamesTest, ADestroyedComponentLeavesNoTransferAndNoHandler) {
  Launch(kManager, false);
  Settle();
  // The slow route never completes its body, so the transfer is sure to be still open when the
  // component is destroyed.
  Manager().LoadFormJson(Catalogue({server.Url("/drip")}));
  hm::WebClient::Of(*engine).Poll(5);
  engine->Frame();
  EXPECT_EQ(hm::WebClient::Of(*engine).InFlight(), 1u);
  engine->FindById("remote")->Destroy();
  // The frame after Destroy is what the check relies on: by its end the transfer must be gone,
  // with no error logged for it.
  engine->Frame();
  EXPECT_EQ(hm::WebClient::Of(*engine).InFlight(), 0u);
  EXPECT_TRUE(Errors().empty());
}

TEST(JsonHelper, WritesWhatItReads) {
  const std::vector<GameData> games = {{"A \"quoted\"", "https://a.invalid/", "https://a.invalid/i.png"}, {"B", "", ""}};
  const std::string compact = JsonHelper::ToJson(games);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  // Checks the member order as well as the escaping: a writer that sorted names would put
  // GameIconUrl first.
  EXPECT_EQ(compact.rfind(R"({"Items":[{"GameName":"A \"quoted\"","GameUrl":"https://a.invalid/")", 0), 0u) << compact;
  const std::string pretty = JsonHelper::ToJson(games, true);
  // The readable form indents by four spaces and, like the compact one, must read back to the same
  // games.
  EXPECT_NE(pretty.find("\n    \"Items\""), std::string::npos) << pretty;
  for (const std::string& text : {compact, pretty}) {
    auto back = JsonHelper::FromJson<GameData>(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].GameName, "A \"quoted\"");
    EXPECT_EQ((*back)[1].GameName, "B");
  }
  std::string error;
  // The empty object at position 0 is accepted, so missing members are no error. The list given
  // for GameUrl at position 1 is one, and the message names that place, counting from zero.
  EXPECT_FALSE(JsonHelper::FromJson<GameData>(R"({"Items": [{}, {"GameUrl": []}]})", &error));
  EXPECT_EQ(error, "Items[1].GameUrl: expected a text, got a list");
}

}  // namespace
}  // namespace hollowmere
