// MoreGamesManager against a real server on 127.0.0.1: its remote switches, the
// catalogue with its icon cache files and entries, and every way an icon can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "MoreGamesServer.h"
#include "MoreGames/Scripts/IconCache.h"
#include "kits/KitTrace.h"
#include "media/Controls.h"
#include "web/UrlOpener.h"

namespace hollowmere {
namespace {

using namespace moregamestest;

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
    EXPECT_EQ(entries[i]->Object().Parent(), engine->FindById("list"));
    EXPECT_EQ(entries[i]->Object().GetTransform().LocalPosition(), (hm::Vec3{0, 30, 0}))
        << "placed under the list as the template is under its holder";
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
  EXPECT_EQ(Count("EnableMoreGamesPanel"), 1);
  EXPECT_EQ(Count("new ser"), 1);
  EXPECT_EQ(Count("Called"), 1);
  EXPECT_EQ(Pref("PASSED"), 1);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  // The template itself is untouched and still hidden with its holder.
  EXPECT_FALSE(engine->FindById("entry")->IsActive());
  EXPECT_EQ(engine->FindById("entry")->Get<GameEntryItem>()->GameUrl, "");

  // Each entry's button opens its own page.
  ASSERT_TRUE(engine->FindById("entryButton#2"));
  EXPECT_TRUE(engine->FindById("entryButton#2")->Get<hm::Button>()->Click());
  EXPECT_EQ(hm::UrlOpener::Of(*engine).Opened(), std::vector<std::string>{"https://games.example.invalid/1"});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["userAttributes"], (Json{{"score", 0}}));
  EXPECT_EQ(requests[0]["appAttributes"], Json::object());
  EXPECT_EQ(requests[0]["playerId"], "0123456789abcdef0123456789abcdef");
}

// Every icon fault, as the middle of three: logged with the load going on.
TEST_F(MoreGamesTest, IconFaultsSkipTheirEntryAndTheLoadGoesOn) {
  server.Icon("huge.png", hmtest::PngClaiming(60000, 60000));
  server.Icon("huge.jpg", hmtest::JpegClaiming(60000, 60000));
  server.Icon("cut.png", hmtest::CutShort(hmtest::ReadFileText(hmtest::TestData("png/valid/basn6a08.png"))));
  server.Icon("cut.jpg", hmtest::CutShort(hmtest::ReadFileText(hmtest::TestData("jpeg/valid/testorig.jpg"))));
  server.Icon("text.png", "no image here");
  server.Icon("huge-chunk.png", hmtest::PngWithHugeChunk("tEXt"));
  // The same icon behind a certificate nobody vouches for.
  const std::string certs = HM_TEST_SOURCE "/platform/web/data/";
  LocalServer untrusted(certs + "test-cert.pem", certs + "test-key.pem");
  untrusted.Routes().Get("/a.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Png(75, 40), "image/png");
  });
  untrusted.Start();
  struct Case {
    std::string what, path;
    bool downloadError;  // else "Texture is null"
    std::string errorHas;
    hm::WebLimits limits = {};
  };
  // Short bounds where the fault is a wait, so that the test itself never waits long.
  hm::WebLimits tooSlow;
  tooSlow.lowSpeedSeconds = 1;  // the drip sends 5 bytes a second, under the 64 asked for
  hm::WebLimits tooLong;
  tooLong.lowSpeedBytesPerSecond = 0;  // no low-speed limit: the overall timeout cuts it
  tooLong.totalTimeoutMs = 800;
  // A refused certificate ends the handshake at once; a loaded machine (the sanitizer build, a
  // busy CI host) may still take seconds to get there, and a timeout is not the fault under test.
  hm::WebLimits patient;
  patient.connectTimeoutMs = 60000;
  patient.totalTimeoutMs = 60000;
  const Case cases[] = {
      {"slow drip under the low-speed limit", "/drip", true, "too slow", tooSlow},
      {"slow drip past the overall timeout", "/drip", true, "timed out", tooLong},
      {"404", "/icons/missing.png", true, "404"},
      {"500", "/500", true, "500"},
      {"connection refused", "", true, "127.0.0.1"},
      {"reset mid-body", "/reset", true, ""},
      {"past the cap with a length", "/big-length", true, "larger than"},
      {"past the cap without a length", "/big-chunked", true, "larger than"},
      {"redirect to file", "/to-file", true, "file"},
      {"redirect to ftp", "/to-ftp", true, "ftp"},
      {"redirect loop", "/loop", true, "redirect"},
      {"untrusted certificate", untrusted.Url("/a.png"), true, "certificate", patient},
      {"control characters in the address", "http://127.0.0.1/\x1b[2J\x1b]0;owned\x07", true,
       "http://127.0.0.1/%1B[2J%1B]0;owned%07"},
      // For these, errorHas is what the web trace says of the refused picture.
      {"text that is no image", "/icons/text.png", false, "neither a PNG nor a JPEG"},
      {"png claiming huge dimensions", "/icons/huge.png", false, "60000 by 60000 pixels, more than 4096 by 4096"},
      {"jpeg claiming huge dimensions", "/icons/huge.jpg", false, "60000 by 60000 pixels, more than 4096 by 4096"},
      {"png whose chunk claims a gibibyte", "/icons/huge-chunk.png", false,
       "the PNG's tEXt chunk claims 1073741824 bytes, but only 16 follow"},
      {"truncated png", "/icons/cut.png", false, "the PNG's IDAT chunk claims"},
      {"truncated jpeg", "/icons/cut.jpg", false, "not a readable JPEG"},
  };
  Launch(kManager, false);
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = Entries().size(), lines = engine->GetLog().Lines().size();
    // A path on the fixture's server, a whole address, or (empty) a port nobody listens on.
    std::string bad = c.path.find("://") != std::string::npos ? c.path : server.Url(c.path);
    if (c.path.empty()) bad = "http://127.0.0.1:" + std::to_string(hmtest::UnusedPort()) + "/x";
    Manager().isShowGames = true;
    hm::WebClient::Of(*engine).RequestLimits() = c.limits;
    Manager().LoadFormJson(Catalogue({server.Url("/icons/a.png"), bad, server.Url("/icons/c.png")}));
    Settle();
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before]->index, 0);
    EXPECT_EQ(entries[before + 1]->index, 2);
    std::vector<std::string> said;
    for (std::size_t i = lines; i < engine->GetLog().Lines().size(); ++i) said.push_back(engine->GetLog().Lines()[i].text);
    if (c.downloadError) {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0].rfind("Could not download image ", 0), 0u) << Errors()[0];
      EXPECT_NE(Errors()[0].find(c.errorHas), std::string::npos) << Errors()[0];
      EXPECT_EQ(Errors()[0].find('\x1b'), std::string::npos) << "a catalogue's bytes reach the log raw";
      engine->GetLog().Clear();
    } else {
      EXPECT_TRUE(Errors().empty());
      EXPECT_EQ(std::count(said.begin(), said.end(), "Texture is null"), 1);
      const auto& trace = hm::KitTrace::Of(*engine).Lines();
      EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                              [&](const std::string& line) {
                                return line.starts_with("[web] image " + bad + ": ") &&
                                       line.find(c.errorHas) != std::string::npos;
                              }),
                1)
          << "the reason is not in the trace";
    }
    EXPECT_FALSE(hm::DataFolder::FileExists(IconFile(1))) << "a failed icon leaves no file";
  }
}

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
    Launch(kManager, false);
    Settle();
    Manager().isShowGames = true;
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
  for (int i = 0; i < 11; ++i) expected.push_back(i);
  expected.push_back(0);
  EXPECT_EQ(EntryIndexes(), expected) << "a second load appends";
  EXPECT_EQ(Manager().gamedatas.size(), 1u);
  EXPECT_TRUE(hm::DataFolder::FileExists(IconFile(10))) << "files of higher indexes stay";
  EXPECT_EQ(Entries().back()->IconImage->sprite.picture->width, 75) << "index 0's file was replaced";
  EXPECT_TRUE(PanelShown());
}

TEST_F(MoreGamesTest, EverySamplePngLoadsAsAnIconWithItsSize) {
  std::vector<std::string> urls;
  std::vector<std::pair<int, int>> sizes;
  for (const auto& e : std::filesystem::directory_iterator(hmtest::TestData("png/valid"))) {
    if (e.path().extension() != ".png") continue;
    server.Icon(e.path().filename().string(), hmtest::ReadFileText(e.path().string()));
    urls.push_back(server.Url("/icons/" + e.path().filename().string()));
    sizes.push_back(hmtest::PngHeaderSize(hmtest::ReadFileBytes(e.path().string())));
  }
  ASSERT_GT(urls.size(), 100u);
  Launch(kManager, false);
  Settle();
  Manager().LoadFormJson(Catalogue(urls));
  Settle();
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), urls.size()) << (Errors().empty() ? "" : Errors()[0]);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    const auto& picture = entries[i]->IconImage->sprite.picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, sizes[i].first);
    EXPECT_EQ(picture->height, sizes[i].second);
    EXPECT_EQ(entries[i]->IconImage->sprite.pivotX, static_cast<float>(sizes[i].first / 2));
  }
}

TEST_F(MoreGamesTest, ReviewSwitchesAndTheInterval) {
  server.Set({{"isPassedReview", true}, {"AdsIntervalTime", 45}});
  Launch(kManager);
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 30.0f) << "until the answer: the pacer's own";
  Settle();
  EXPECT_EQ(Pref("PASSED"), 1);
  EXPECT_EQ(Manager().asdIntervalTime, 45);
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 45.0f);
  EXPECT_EQ(Count("External file url is null or empty"), 0) << "the switch is off";

  server.Set({{"isPassedReview", false}, {"IsShowMoreGames", true}});
  Launch(kManager);
  Settle();
  EXPECT_EQ(Pref("PASSED"), 1) << "a later false never clears it";
  EXPECT_EQ(Manager().asdIntervalTime, 10) << "absent: the default";
  EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, 10.0f);
  EXPECT_EQ(Count("External file url is null or empty"), 1);

  // Offline with a cached answer that would switch everything on: only the log changes.
  server.Set({{"isPassedReview2", true}, {"IsShowMoreGames", true}, {"JsonText", Catalogue({server.Url("/icons/a.png")})}});
  Launch(kHolderAndManger);
  Settle();
  EXPECT_EQ(Pref("PASSED2"), 1);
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
  Launch(kManager, false);
  Settle();
  EXPECT_EQ(Count("no ser"), 1);
  EXPECT_EQ(Pref("PASSED"), 1);
}

// The start sequence against a kit that ends each step only when told: the order of
// the calls, and each awaited step really awaited.
TEST_F(MoreGamesTest, StartSequenceAwaitsEachStepOfAnyInstalledKit) {
  using Calls = std::vector<std::string>;
  struct Case {
    std::string what, connection, init, signIn;  // each step's error, empty when it works
    Calls calls;
    bool called;
  };
  const std::string fetch = R"(fetch {"score":0} {})";
  const Case cases[] = {
      {"reachable", "", "", "", {"connection test", "initialise", "sign in", "attach", fetch}, true},
      {"not reachable: the start-up is skipped", "no network", "", "", {"connection test", "attach", fetch}, true},
      {"the start-up fails", "", "no services", "", {"connection test", "initialise"}, false},
      {"the sign-in fails", "", "", "refused", {"connection test", "initialise", "sign in"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hmtest::ScriptedRemoteConfig& kit = LaunchScripted(kManager);
    std::vector<std::string> errors = {c.connection, c.init, c.signIn};
    if (!c.connection.empty()) errors = {c.connection};
    for (std::size_t step = 0; step < 5 && kit.StepsUnderWay() > 0; ++step) {
      engine->RunFrames(3);
      EXPECT_EQ(kit.StepsUnderWay(), 1u) << "one step at a time, awaited";
      const std::size_t callsBefore = kit.calls.size();
      engine->RunFrames(3);
      EXPECT_EQ(kit.calls.size(), callsBefore) << "nothing goes on while a step is under way";
      if (kit.calls.back() == fetch) {  // its handler runs before the fetch ends
        kit.config = {{"AdsIntervalTime", 25}};
        kit.Announce(false, hm::ConfigOrigin::Remote);
      }
      kit.EndStep(step < errors.size() ? errors[step] : "");
      engine->RunFrames(1);
    }
    EXPECT_EQ(kit.calls, c.calls);
    EXPECT_EQ(Count("Called"), c.called ? 1 : 0);
    EXPECT_EQ(Count("new ser"), c.called ? 1 : 0);
    EXPECT_EQ(MyAdsManager::ClassLevel(*engine).AdsIntervalTime, c.called ? 25.0f : 30.0f);
    engine->FindById("remote")->Destroy();
    engine->Frame();
    EXPECT_EQ(kit.calls.back(), c.called ? "detach" : c.calls.back()) << "detached when destroyed, if attached";
  }
}

// What `hollowmere check` says of a catalogue component's panel and of an entry template.
TEST_F(MoreGamesTest, TheContentCheckNamesPanelFaults) {
  using Faults = std::vector<std::string>;
  struct Case {
    std::string what;
    std::function<void(hm::Ref<hm::SceneObject>&, hm::Ref<hm::SceneObject>&, hm::Ref<hm::Transform>&)> change;
    Faults faults;
  };
  const Case cases[] = {
      {"as the menu has it", [](auto&, auto&, auto&) {}, {}},
      {"nothing set", [](auto& t, auto& p, auto& l) { t.reset(), p.reset(), l.reset(); },
       {"GameEntryTemplate is not set", "allMoreGames is not set", "GameEntryParent is not set"}},
      {"a template without the entry component",
       [this](auto& t, auto&, auto&) { t = engine->FindById("templates"); },
       {"GameEntryTemplate 'templates' carries no GameEntryItem: no entry can be built"}},
      {"the parent inside the template",
       [this](auto&, auto&, auto& l) { l = &engine->FindById("entryIcon")->GetTransform(); },
       {"GameEntryParent 'entryIcon' lies inside GameEntryTemplate 'entry': an entry cannot be copied into itself"}},
  };
  for (const char* type : {"MoreGamesManager", "MyMoreGamesManger"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.what);
      Launch(type == std::string("MoreGamesManager") ? kManager : kHolderAndManger, false);
      hm::Component* component = nullptr;
      if (auto* m = engine->FindFirst<MoreGamesManager>(); m && type == std::string("MoreGamesManager")) {
        c.change(m->GameEntryTemplate, m->allMoreGames, m->GameEntryParent);
        component = m;
      } else if (auto* g = engine->FindFirst<MyMoreGamesManger>()) {
        c.change(g->GameEntryTemplate, g->allMoreGames, g->GameEntryParent);
        component = g;
      }
      ASSERT_TRUE(component);
      EXPECT_EQ(Types().Find(type)->CheckAuthoring(*component), c.faults);
    }
  }
  auto* item = engine->FindById("entry")->Get<GameEntryItem>();
  EXPECT_EQ(Types().Find("GameEntryItem")->CheckAuthoring(*item), Faults{});
  item->IconImage.reset();
  item->Title.reset();
  EXPECT_EQ(Types().Find("GameEntryItem")->CheckAuthoring(*item), (Faults{"IconImage is not set", "Title is not set"}));
}

// A page address comes from the network: only http and https are ever opened.
TEST_F(MoreGamesTest, AnEntryOpensNothingButAWebPage) {
  const std::vector<std::string> pages = {"file:///etc/passwd", "javascript:alert(1)", "--help",
                                          "ftp://games.example.invalid/", "https://games.example.invalid/a b"};
  Json items = Json::array();
  for (const std::string& page : pages)
    items.push_back({{"GameName", "x"}, {"GameUrl", page}, {"GameIconUrl", server.Url("/icons/c.png")}});
  Launch(kManager, false);
  Settle();
  Manager().isShowGames = true;  // the buttons work only on the shown panel
  Manager().LoadFormJson(Json{{"Items", items}}.dump());
  Settle();
  ASSERT_EQ(Entries().size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i]);
    EXPECT_EQ(Entries()[i]->GameUrl, pages[i]);
    const std::size_t before = Errors().size();
    ASSERT_TRUE(engine->FindById("entryButton#" + std::to_string(i + 1)));
    EXPECT_TRUE(engine->FindById("entryButton#" + std::to_string(i + 1))->Get<hm::Button>()->Click());
    ASSERT_EQ(Errors().size(), before + 1);
    EXPECT_EQ(Errors().back().rfind("refused to open ", 0), 0u) << Errors().back();
  }
  EXPECT_TRUE(hm::UrlOpener::Of(*engine).Opened().empty());
}

// The icon is in the entry only through its cache file: one that cannot be written
// leaves its index without an entry, as a failed download does, and the load goes on.
TEST_F(MoreGamesTest, AnIconThatCannotBeCachedGetsNoEntry) {
  Launch(kManager, false);
  Settle();
  Manager().isShowGames = true;
  std::filesystem::create_directory(IconFile(1));  // in the way of index 1's file
  const std::string c = server.Url("/icons/c.png");
  Manager().LoadFormJson(Catalogue({c, c, c}));
  Settle();
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 2}));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(IconFile(1)), std::string::npos) << Errors()[0];
  EXPECT_TRUE(PanelShown());

  // Without a data folder nothing is written at all, least of all at the file system's root.
  engine->GetLog().Clear();
  hm::DataFolder::Of(*engine).SetPath("");
  Manager().LoadFormJson(Catalogue({c}));
  Settle();
  EXPECT_EQ(Entries().size(), 2u);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("no data folder"), std::string::npos) << Errors()[0];
  EXPECT_FALSE(std::filesystem::exists("/ Icon0.jpg"));
}

// One download at a time: the next icon is not asked for while one is under way.
TEST_F(MoreGamesTest, IconsComeOneAtATimeInCatalogueOrder) {
  Launch(kManager, false);
  Settle();
  Manager().isShowGames = true;
  const std::string a = server.Url("/icons/a.png");
  Manager().LoadFormJson(Catalogue({server.Url("/held.png"), a, a}));
  auto& web = hm::WebClient::Of(*engine);
  FrameUntil([&] { return server.heldAsked != 0; });
  ASSERT_EQ(server.heldAsked, 1);
  for (int i = 0; i < 20; ++i) {
    web.Poll(5);
    engine->Frame();
    ASSERT_EQ(web.InFlight(), 1u) << "a second download started";
  }
  EXPECT_TRUE(Entries().empty());
  server.release = true;
  Settle();
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_TRUE(PanelShown());
}

// A second load replaces the catalogue while an icon of the first is still under way:
// that icon's index is gone, so it gets no entry, and nothing reads past the list.
TEST_F(MoreGamesTest, AnIconOfAReplacedCatalogueGetsNoEntry) {
  const std::string a = LoadUntilTheHeldIcon();
  ASSERT_EQ(server.heldAsked, 1) << "the first load did not reach its last icon";
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1}));
  EXPECT_FALSE(PanelShown());

  Manager().LoadFormJson(Catalogue({a}));
  FrameUntil([&] { return Entries().size() >= 3; });
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1, 0}));
  EXPECT_TRUE(PanelShown()) << "the new catalogue's only entry is its last";
  server.release = true;
  Settle();
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1, 0}));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("gamedatas has no entry 2 (it has 1)"), std::string::npos) << Errors()[0];
  EXPECT_EQ(Count("EnableMoreGamesPanel"), 1);
}

// A text that cannot be read leaves the catalogue as it was: the load under way
// from it goes on to its last entry and shows the panel.
TEST_F(MoreGamesTest, AnUnreadableCatalogueKeepsTheEarlierOneAndItsLoad) {
  LoadUntilTheHeldIcon();
  ASSERT_EQ(server.heldAsked, 1) << "the first load did not reach its last icon";
  Manager().LoadFormJson("{\"Items\": [");
  engine->Frame();
  EXPECT_EQ(Manager().gamedatas.size(), 3u);
  server.release = true;
  Settle();
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_TRUE(PanelShown());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("the more-games catalogue cannot be read"), std::string::npos) << Errors()[0];
}

TEST_F(MoreGamesTest, ADestroyedComponentLeavesNoTransferAndNoHandler) {
  Launch(kManager, false);
  Settle();
  Manager().LoadFormJson(Catalogue({server.Url("/drip")}));
  hm::WebClient::Of(*engine).Poll(5);
  engine->Frame();
  EXPECT_EQ(hm::WebClient::Of(*engine).InFlight(), 1u);
  engine->FindById("remote")->Destroy();
  engine->Frame();
  EXPECT_EQ(hm::WebClient::Of(*engine).InFlight(), 0u);
  EXPECT_TRUE(Errors().empty());
}

// An entry's icon keeps its cache file's bytes, not its pixels, so a real catalogue of
// store icons (1024 by 1024, 4 MiB of pixels each) loads whole in both components at once and
// sets both panels.
TEST_F(MoreGamesTest, ARealCatalogueLoadsWholeInBothComponents) {
  const std::string storeIcon = Png(1024, 1024);
  server.Icon("store.png", storeIcon);
  Launch(std::string(kManager) + "," + kHolderAndManger, false);
  Settle();
  const std::vector<std::string> twelve(12, server.Url("/icons/store.png"));
  Manager().isShowGames = true;
  Manager().LoadFormJson(Catalogue(twelve));
  engine->FindFirst<MyMoreGamesManger>()->LoadFormJson(Catalogue(twelve));
  Settle();
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 24u) << (Errors().empty() ? "" : Errors()[0]);
  EXPECT_EQ(Count("Texture is null"), 0);
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Count("EnableMoreGamesPanel"), 1);
  const auto file = hmtest::ReadFileBytes(IconFile(11));
  for (GameEntryItem* e : entries) {
    const auto& picture = e->IconImage->sprite.picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1024);
    EXPECT_EQ(picture->HeldBytes(), file.size()) << "the read-back copy's bytes, not its pixels";
  }
  EXPECT_EQ(icons::IconBytesHeld(*engine), 24 * file.size());
  // Drawn, the bytes give the icon's pixels.
  const std::optional<hm::Picture> drawn = entries[0]->IconImage->sprite.picture->Pixels();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->rgba, hm::DecodeImage(file).Value().rgba);
}

// What the entries' icons hold stays within their budget: an icon whose file would pass it is
// refused before the file is written, while a small one still fits; a scene loaded afresh
// destroys the entries and gives their share back.
TEST_F(MoreGamesTest, IconsKeepWithinTheirBudget) {
  const std::string bigIcon = Png(2000, 1000), smallIcon = Png(8, 8);
  server.Icon("big.png", bigIcon);
  const std::string big = server.Url("/icons/big.png"), small = server.Url("/icons/c.png");
  Launch(kManager, false);
  Settle();
  const std::size_t budget = 4 * bigIcon.size() + 2 * smallIcon.size() + 100;
  icons::SetIconBudget(*engine, budget);
  Manager().isShowGames = true;
  Manager().LoadFormJson(Catalogue({big, big, big, big, small, big, small}));
  Settle();
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(Count("Texture is null"), 1);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  EXPECT_FALSE(hm::DataFolder::FileExists(IconFile(5)));
  EXPECT_EQ(icons::IconBytesHeld(*engine), 4 * bigIcon.size() + 2 * smallIcon.size());
  const auto& trace = hm::KitTrace::Of(*engine).Lines();
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "[web] image " + big + ": its cache file of " + std::to_string(bigIcon.size()) +
                          " bytes is more than the " + std::to_string(budget - 4 * bigIcon.size() - smallIcon.size()) +
                          " left of the catalogue icons' " + std::to_string(budget) + " bytes"),
            trace.end());

  engine->LoadScene(0);
  engine->Frame();
  EXPECT_EQ(icons::IconBytesHeld(*engine), 0u);
  Manager().isShowGames = true;
  Manager().LoadFormJson(Catalogue({big}));
  Settle();
  EXPECT_EQ(EntryIndexes(), std::vector<std::int32_t>{0});
}

// The icon's work is not the frame loop's: the frame in which its download completes builds
// no entry, and the entry comes the worker's fixed number of frames later, whatever the
// machine's speed.
TEST_F(MoreGamesTest, AnIconsWorkRunsOnTheWorkerAndItsEntryComesAFixedNumberOfFramesLater) {
  Launch(kManager, false);
  Settle();
  Manager().isShowGames = true;
  Manager().LoadFormJson(Catalogue({server.Url("/icons/a.png")}));
  auto& web = hm::WebClient::Of(*engine);
  auto& worker = hm::Worker::Of(*engine);
  FrameUntil([&] { return worker.Pending() != 0; });
  ASSERT_EQ(worker.Pending(), 1u);
  EXPECT_EQ(web.InFlight(), 0u);
  EXPECT_TRUE(Entries().empty());
  for (int i = 1; i < hm::Worker::kDefaultFrames; ++i) {
    engine->Frame();
    EXPECT_TRUE(Entries().empty()) << "frame " << i;
  }
  engine->Frame();
  EXPECT_EQ(EntryIndexes(), std::vector<std::int32_t>{0});
  EXPECT_TRUE(PanelShown());
}

}  // namespace
}  // namespace hollowmere
