// The web view without a browser: the page messages it takes and refuses, what a frame sends
// (nothing when nothing changed, the latest value of what did), and the page server's gate
// (host, origin, token, size and rate) spoken to over 127.0.0.1 by a client on a thread of
// the test's own while the server is polled as the frame loop polls it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "AllComponents.h"
#include "TempFolder.h"
#include "WebFront.h"
#include "PageServer.h"
#include "Session.h"
#include "ViewProtocol.h"
#include "ViewState.h"
#include "core/Engine.h"
#include "core/ObjectCopier.h"
#include "core/SceneObject.h"
#include "kits/controller/CharacterAttack.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "media/TextLabel.h"
#include "media/UiPlacement.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
#include "scene/ObjectCopy.h"

namespace hollowmere {
namespace {

// Each row goes through ReadPageMessage, and an empty Why() means the message was taken. The rows
// cover the version, the type, the fields each type allows, their value types, nesting depth and
// the length bounds.
TEST(WebViewProtocol, PageMessagesAreTakenOrRefusedWithTheirReason) {
  struct Case {
    std::string text;
    std::string refusal;  // a part of the reason; "" when taken
  };
  const Case cases[] = {
      {R"({"v":2,"type":"click","key":"playButton"})", ""},
      {R"({"v":2,"type":"slide","key":"audioSlider","value":0.25})", ""},
      {R"({"v":2,"type":"advert","action":"close"})", ""},
      {R"({"v":2,"type":"input","seq":7,"move":[3,-0.5],"look":[500,-2],"press":["jump","attack"]})", ""},
      {R"({"v":2,"type":"input"})", ""},
      {"", "not JSON"},
      {"{\"v\":2,\"type\":\"click\",\"key\":\"\xff\"}", "not JSON"},  // not UTF-8
      {R"([1,2])", "not a JSON object"},
      {R"({"v":1,"type":"click","key":"a"})", "\"v\" is not 2"},
      {R"({"type":"click","key":"a"})", "\"v\" is not 2"},
      {R"({"v":2,"type":"shout"})", "no message of type \"shout\""},
      {R"({"v":2,"type":"click"})", "\"key\" is missing"},
      {R"({"v":2,"type":"click","key":""})", "\"key\" is empty"},
      {R"({"v":2,"type":"click","key":"a","extra":1})", "\"extra\" is not a field of a click message"},
      {R"({"v":2,"type":"slide","key":"a","value":1e400})", "not JSON"},  // past a double's range
      {R"({"v":2,"type":"slide","key":"a","value":"1"})", "\"value\" is missing or not a finite number"},
      {R"({"v":2,"type":"input","move":[1]})", "\"move\" is not a pair of numbers"},
      {R"({"v":2,"type":"input","look":[1,null]})", "\"look\" is not a pair of numbers"},
      {R"({"v":2,"type":"input","press":["fly"]})", "names a button other than"},
      {R"({"v":2,"type":"input","press":["jump","jump","jump","jump"]})", "at most 3 buttons"},
      {R"({"v":2,"type":"input","seq":-1})", "\"seq\" is not a count"},
      {R"({"v":2,"type":"advert","action":"skip"})", "not close, complete or leave"},
      {R"({"v":2,"type":"click","key":[[[[[1]]]]]})", "nested deeper than"},
      {R"({"v":2,"type":"click","key":")" + std::string(kMaxPageKey + 1, 'k') + "\"}", "longer than"},
      {std::string(kMaxPageMessage + 1, ' '), "longer than 4096 bytes"},
  };
  // A taken row must give no reason at all. A refused row needs only its fragment somewhere in the
  // reason, so the wording around the fragment may change without touching the table.
  for (const Case& c : cases) {
    const std::string why = ReadPageMessage(c.text).Why();
    if (c.refusal.empty()) EXPECT_EQ(why, "") << c.text;
    else EXPECT_NE(why.find(c.refusal), std::string::npos) << c.text << " gave: " << why;
  }
  // What a taken input holds: held within its bounds.
  const hm::Result<PageMessage> read = ReadPageMessage(cases[3].text);
  // The message read here is cases[3], the input row, picked by position: a row inserted above it
  // shifts this check onto another message. It is an assert because *read below needs a value.
  ASSERT_EQ(read.Why(), "");
  const PageMessage& m = *read;
  EXPECT_EQ(m.type, PageMessage::Type::Input);
  EXPECT_EQ(m.seq, 7u);
  // The row sends move [3,-0.5]. The 3 is cut to the bound of 1, while -0.5 lies within the bounds
  // and comes through unchanged.
  EXPECT_EQ(m.moveX, 1);
  EXPECT_EQ(m.moveY, -0.5f);
  // A look step of 500 is past the bound, so it is held at kMaxLookStep; the message is still
  // taken rather than refused.
  EXPECT_EQ(m.lookYaw, kMaxLookStep);
  EXPECT_TRUE(m.jump && m.attack && !m.throwing);
}

// CheckAuthoring appends its findings to the vector it is given, so each name gets a fresh one and
// an empty vector means the anchor is accepted.
TEST(WebViewState, APlacementNamesOneOfTheNinePlaces) {
  hm::UiPlacement p;
  for (const char* good : {"top-left", "center", "bottom-right"}) {
    p.anchor = good;
    std::vector<std::string> faults;
    p.CheckAuthoring(faults);
    EXPECT_TRUE(faults.empty()) << good;
  }
  // A plausible word that is not one of the places must give exactly one fault, and the fault
  // quotes the word so that the scene's author can find it.
  p.anchor = "middle";
  std::vector<std::string> faults;
  p.CheckAuthoring(faults);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("got 'middle'"), std::string::npos) << faults[0];
}

// Loads a scene of the real content for the tests below. The copier and the build list go into the
// engine before LoadScene, and the session is made last, over an engine that has already run two
// frames.
struct ShippedLevel {
  explicit ShippedLevel(int scene = 1) {
    engine = hm::MakeEngine(hm::RuntimeOptions{});
    hm::InstallObjectCopier(*engine, AllComponents());
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(std::string(HM_SOURCE_DIR) + "/content", AllComponents(), errors));
    engine->LoadScene(scene);
    engine->RunFrames(2);
    session = std::make_unique<Session>(*engine, AllComponents());
  }
  // Declared before the session, so it is destroyed after it: the session is built on a reference
  // to this engine and must not outlive it.
  std::unique_ptr<hm::Engine> engine;
  std::unique_ptr<Session> session;
};

// One turn of the view: Update gathers what differs since the last turn into changes, and Frame
// writes that as text. Since view keeps its state between calls, each result depends on the calls
// before it, and a test's steps cannot be reordered freely.
nlohmann::json Sent(ViewWriter& w, ViewState& view, ViewChanges& changes) {
  // The status text is the same constant in each call, so it gives no frame a change to report.
  view.Update(changes, [] { return std::string("status"); });
  const std::string& text = w.Frame(view, changes, 0, false);
  // A frame with nothing to say is an empty text, which the parser would reject with an exception.
  // It becomes a null value instead, and the tests ask for it with is_null().
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

// The first Sent gives the whole scene and sets what later frames are compared with. Each step
// after it makes one kind of change and expects a frame holding that change alone.
TEST(WebViewState, AFrameSendsTheLatestValueOfWhatChangedAndNothingElse) {
  ShippedLevel game;
  ViewState view(*game.engine, AllComponents());
  ViewWriter writer;
  ViewChanges changes;
  const nlohmann::json scene = Sent(writer, view, changes);
  ASSERT_EQ(scene["type"], "scene");
  EXPECT_EQ(scene["scene"]["name"], "Level1");
  // The scene whole: the ground as a box, the camera with its pose, the HUD's labels.
  std::map<std::string, nlohmann::json> byKey;
  // Indexed by key, so the checks below do not depend on the order in which the objects are
  // listed.
  for (const auto& o : scene["objects"]) byKey[o["key"]] = o;
  EXPECT_EQ(byKey["ground"]["kind"], "ground");
  EXPECT_EQ(byKey["ground"]["shape"]["type"], "box");
  EXPECT_EQ(byKey["mainCamera"]["kind"], "camera");
  EXPECT_EQ(byKey["mainCamera"]["pose"].size(), 7u);
  EXPECT_EQ(byKey["checkpoint1"]["kind"], "checkpoint");
  EXPECT_EQ(byKey["hudLives"]["kind"], "ui");
  EXPECT_TRUE(byKey["hudLives"].contains("label"));
  // Where the scene places a panel, and a group placed with no control of its own still drawn.
  EXPECT_EQ(byKey["revivePanel"]["placement"], "center");
  EXPECT_EQ(byKey["hud"]["kind"], "ui");
  // A label with no placement of its own lacks the field altogether, rather than carrying an empty
  // one.
  EXPECT_FALSE(byKey["hudLives"].contains("placement"));

  // Nothing happened: nothing to send.
  EXPECT_TRUE(Sent(writer, view, changes).is_null());

  // A label set twice in one frame and one set to what it was: only the latest of the first.
  auto* lives = game.engine->FindById("hudLives")->Get<hm::TextLabel>();
  auto* coins = game.engine->FindById("hudCoins")->Get<hm::TextLabel>();
  lives->text = "x9";
  lives->text = "x7";
  // This is a real assignment through a separate string, but the value stays the same. The label
  // must therefore be missing from the frame: what counts is a changed value, not a write.
  coins->text = std::string(coins->text);
  nlohmann::json frame = Sent(writer, view, changes);
  ASSERT_EQ(frame["type"], "frame");
  // Two writes to hudLives, "x9" and then "x7", give one pair of key and text with the last value.
  // hudCoins is not in the list.
  EXPECT_EQ(frame["labels"], nlohmann::json::parse(R"([["hudLives","x7"]])"));
  // A list with no entries is left out of the frame, not sent as an empty array.
  for (const char* absent : {"poses", "shown", "hidden", "sounds", "buttons", "sliders", "status"})
    EXPECT_FALSE(frame.contains(absent)) << absent;

  // A panel hidden: it and what it holds go off; its parent's pose is not sent again.
  game.engine->FindById("revivePanel")->Show();
  // The panel is shown first, so that hiding it afterwards is a change. The button was not touched
  // itself: it is listed because its visibility follows the panel that holds it.
  frame = Sent(writer, view, changes);
  EXPECT_NE(std::find(frame["shown"].begin(), frame["shown"].end(), "reviveButton"), frame["shown"].end());
  game.engine->FindById("revivePanel")->Hide();
  frame = Sent(writer, view, changes);
  EXPECT_NE(std::find(frame["hidden"].begin(), frame["hidden"].end(), "revivePanel"), frame["hidden"].end());
  EXPECT_NE(std::find(frame["hidden"].begin(), frame["hidden"].end(), "reviveButton"), frame["hidden"].end());

  // The camera moved: its pose, once.
  hm::Transform& camera = game.engine->FindById("mainCamera")->GetTransform();
  camera.SetPosition(camera.Position() + hm::Vec3{0, 1, 0});
  frame = Sent(writer, view, changes);
  // Exactly one pose: moving the camera must not bring along the poses of objects that stayed
  // where they were.
  ASSERT_EQ(frame["poses"].size(), 1u);
  EXPECT_EQ(frame["poses"][0][0], "mainCamera");
  // Written again with the same pose: nothing.
  camera.SetPosition(camera.Position());
  EXPECT_TRUE(Sent(writer, view, changes).is_null());
}

// Follows three things through the differences after the first scene: a text with awkward bytes, a
// copied label and a shot arrow. Each must be told by its own entry in a frame, without the scene
// being sent again.
TEST(WebViewState, ObjectsMadeOrGoneDuringTheSceneAreToldAloneAndTextsStayValidJson) {
  ShippedLevel game;
  ViewState view(*game.engine, AllComponents());
  ViewWriter writer;
  ViewChanges changes;
  // The result is dropped on purpose. This call uses up the whole-scene message, so the ones below
  // are frames holding differences only.
  Sent(writer, view, changes);
  // A label with control characters and bytes that are no UTF-8: still one JSON text.
  game.engine->FindById("hudCoins")->Get<hm::TextLabel>()->text = std::string("a\"\\\n\x01\xff\xc3(b\xe2\x82\xac");
  nlohmann::json frame = Sent(writer, view, changes);
  // Quotes, backslash, newline and \x01 survive the trip through JSON escapes. The lone \xff
  // becomes one replacement character (EF BF BD), and so does \xc3, whose next byte "(" does not
  // continue it; the "(" itself is kept. The valid three-byte sequence at the end passes
  // unchanged.
  EXPECT_EQ(frame["labels"][0][1], "a\"\\\n\x01\xEF\xBF\xBD\xEF\xBF\xBD(b\xE2\x82\xAC");

  // A copy made by code: that object alone, keyed apart from the one it copies.
  hm::SceneObject* lives = game.engine->FindById("hudLives");
  ASSERT_NE(lives, nullptr);
  auto made = hm::ObjectCopier::Of(*game.engine).Copy(*lives, *lives->Parent());
  ASSERT_TRUE(made);
  frame = Sent(writer, view, changes);
  ASSERT_EQ(frame["type"], "frame");
  ASSERT_EQ(frame["added"].size(), 1u) << frame.dump();
  const std::string copyKey = frame["added"][0]["key"];
  // Frames address objects by key alone, so a copy sharing the key of its original would make
  // later labels and removals ambiguous.
  EXPECT_NE(copyKey, "hudLives");
  EXPECT_EQ(view.Find(copyKey)->object.get(), made->root);
  // The copy was made under the original's parent, so the page must be told the same parent key
  // for both.
  EXPECT_EQ(frame["added"][0]["parent"], view.Find("hudLives")->parent);
  EXPECT_EQ(frame["added"][0]["kind"], "ui");
  EXPECT_TRUE(frame["added"][0].contains("label"));
  EXPECT_FALSE(frame.contains("removed"));
  // Gone: its key alone, and the table no longer holds it.
  made->root->Destroy();
  // The engine runs a frame between the Destroy and the next look at the view; the removal is
  // expected after that frame.
  game.engine->Frame();
  frame = Sent(writer, view, changes);
  ASSERT_EQ(frame["type"], "frame");
  EXPECT_EQ(frame["removed"], nlohmann::json::array({copyKey}));
  EXPECT_FALSE(frame.contains("added"));
  EXPECT_EQ(view.Find(copyKey), nullptr);
  // Removing the copy must leave the entry of the original in place.
  EXPECT_NE(view.Find("hudLives"), nullptr);

  // A shot arrow: its own object from the shot, its pose while it flies, its key when it ends;
  // never the scene again.
  hm::PlayerController* steered = hm::PlayerController::Playing(*game.engine);
  ASSERT_NE(steered, nullptr);
  // The arrow's key is built from its shooter's key, so that key is looked up in the view instead
  // of being written out here.
  const std::string shooter = view.Find(steered->Object().id)->key;
  // The bow has to be in hand before the attack for it to shoot an arrow. Both calls are asserted,
  // as the rest of the test has nothing to follow without a shot.
  ASSERT_TRUE(steered->Object().Get<hm::ItemManager>()->Equip("Bow"));
  ASSERT_TRUE(steered->Object().Get<hm::CharacterAttack>()->Attack());
  frame = Sent(writer, view, changes);
  ASSERT_EQ(frame["type"], "frame");
  ASSERT_EQ(frame["added"].size(), 1u) << frame.dump();
  // Held by value: frame is assigned anew on each turn of the loop below, and a reference into it
  // would not survive that.
  const nlohmann::json arrow = frame["added"][0];
  EXPECT_EQ(arrow["key"], shooter + "/(arrow 1)");
  EXPECT_EQ(arrow["kind"], "arrow");
  EXPECT_EQ(arrow["pose"].size(), 7u);
  const nlohmann::json whole = nlohmann::json::parse(writer.Scene(view));
  EXPECT_NE(whole.dump().find(shooter + "/(arrow 1)"), std::string::npos) << "a page that comes now sees it too";
  bool moved = false, ended = false;
  // Bounded, so an arrow that never ends fails the check on ended after 150 frames instead of
  // looping for ever.
  for (int i = 0; i < 150 && !ended; ++i) {
    game.engine->Frame();
    frame = Sent(writer, view, changes);
    // Sent may return null here. Indexing a null value by key turns it into an object whose "type"
    // is null, which passes this check and lets the calls to value() below work; on a null value
    // they would throw.
    ASSERT_NE(frame["type"], "scene");
    EXPECT_FALSE(frame.contains("added")) << frame.dump();
    for (const auto& p : frame.value("poses", nlohmann::json::array())) moved = moved || p[0] == arrow["key"];
    // The whole removed list is compared, so the arrow's end must be told alone: another key
    // beside it would leave ended false.
    ended = frame.value("removed", nlohmann::json::array()) == nlohmann::json::array({arrow["key"]});
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(ended) << "the arrow's end is told";
  EXPECT_TRUE(view.Shots().empty());
}

// Each refused file or name breaks a rule: the name pattern, a place directly in the folder, a
// plain file with no other name elsewhere, known image bytes, or the size bound. What is served
// takes its type from its first bytes, so a .jpg may go out as image/png.
TEST(WebIconFiles, OnlyTheIconCacheFilesOfTheDataFolderAreServedWithTheTypeOfTheirBytes) {
  namespace fs = std::filesystem;
  test::TempFolder outside("hm-web-outside"), data("hm-web-data");
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
  const std::string jpeg = "\xff\xd8\xff\xe0 rest of a jpeg";
  auto write = [](const fs::path& at, const std::string& bytes) { std::ofstream(at, std::ios::binary) << bytes; };
  write(data.path() / " Icon0.jpg", png);  // what the cache writes: PNG bytes under its ending
  write(data.path() / " Icon1.jpg", jpeg);
  // The name fits the cache, but the bytes are neither PNG nor JPEG, so only the look at the
  // content can refuse it.
  write(data.path() / " Icon2.jpg", "{\"not\": \"an image\"}");
  write(data.path() / "save.png", png);  // no cache file's name
  write(outside.path() / "secret.png", png);
  fs::create_symlink(outside.path() / "secret.png", data.path() / " Icon3.jpg");
  // A hard link is an ordinary file to the file system, and its path stays inside the folder, so
  // resolving links does not reveal it; what sets it apart is having two names. Both temporary
  // folders must be on one file system, or this call throws.
  fs::create_hard_link(outside.path() / "secret.png", data.path() / " Icon4.jpg");
  fs::create_directory(data.path() / " Icon5.jpg");
  fs::create_directory(data.path() / "sub");
  write(data.path() / "sub" / " Icon6.jpg", png);
  write(data.path() / " Icon7.jpg", png);
  // Growing the file keeps its PNG bytes at the start, so the size, one byte past the bound, is
  // the only ground for refusing it.
  fs::resize_file(data.path() / " Icon7.jpg", kMaxIconFile + 1);  // sparse: costs no disk
  struct Case {
    std::string name;
    std::string type;  // "" when nothing is served
  };
  const Case cases[] = {
      {" Icon0.jpg", "image/png"}, {" Icon1.jpg", "image/jpeg"}, {" Icon2.jpg", ""}, {"save.png", ""},
      {" Icon3.jpg", ""},  // a link out of the folder
      {" Icon4.jpg", ""},  // a file with another name elsewhere
      {" Icon5.jpg", ""}, {"sub/ Icon6.jpg", ""}, {"../" + outside.path().filename().string() + "/secret.png", ""},
      {" Icon0.jpg/..", ""}, {" Icon7.jpg", ""}, {" Icon99.jpg", ""}, {" Icon.jpg", ""}, {"", ""},
  };
  for (const Case& c : cases) {
    // The name is passed as a page might ask for it, with slashes and dots included. An empty
    // optional is compared as "", the mark for nothing served.
    const std::optional<ServedFile> served = ReadIconFile(data.path().string(), c.name);
    EXPECT_EQ(served ? std::string(served->type) : "", c.type) << "'" << c.name << "'";
  }
  EXPECT_EQ(ReadIconFile(data.path().string(), " Icon0.jpg")->body, png);
  EXPECT_FALSE(ReadIconFile("", " Icon0.jpg")) << "no data folder: nothing";
}

// --- the server's gate -------------------------------------------------------------

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// Polls the server as the frame loop does, until `done` (bounded: 10 s at most).
void PollUntil(PageServer& server, const std::atomic<bool>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < end) {
    // The server is driven from this thread, which is why each client needs a thread of its own: a
    // blocking read made here would wait for an answer that nobody was producing.
    server.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The answer's status to a WebSocket upgrade of `target` with these headers.
int Upgrade(PageServer& server, const std::string& target, const std::string& host, const std::string& origin) {
  // done is atomic because it is watched while the client runs. status is a plain int, written by
  // the client and read only after join. It stays 0 when the connection or the exchange fails, a
  // value no case expects.
  std::atomic<bool> done = false;
  int status = 0;
  std::thread client([&] {
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code ec;
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()), ec);
    if (!ec) {
      // The upgrade request (HTTP/1.1, written as 11) is put together by hand instead of through a
      // WebSocket handshake, so the test can choose the host, leave the origin out and read the
      // status of a refusal.
      http::request<http::empty_body> req{http::verb::get, target, 11};
      req.set(http::field::host, host);
      // An empty origin means that the header is not sent at all, which differs from sending it
      // with an empty value.
      if (!origin.empty()) req.set(http::field::origin, origin);
      req.set(http::field::upgrade, "websocket");
      req.set(http::field::connection, "Upgrade");
      req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
      req.set(http::field::sec_websocket_version, "13");
      http::write(stream, req, ec);
      beast::flat_buffer b;
      http::response_parser<http::empty_body> res;
      // Only the status matters, so the parser is told to expect no body and reading ends with the
      // header, for a 101 as for a refusal.
      res.skip(true);
      stream.expires_after(std::chrono::seconds(5));
      if (!ec) http::read_header(stream, b, res, ec);
      if (!ec) status = static_cast<int>(res.get().result_int());
    }
    done = true;
  });
  // Polling comes before the join: joining first would stop the server while the client still
  // waits for its answer.
  PollUntil(server, done);
  client.join();
  return status;
}

// Opens a server on the repository's web folder. With no argument the token option stays unset,
// and the address carries no token. A failed open is reported with its reason and gives null.
std::unique_ptr<PageServer> OpenServer(std::optional<bool> token = std::nullopt) {
  PageServerOptions o;
  o.webRoot = std::string(HM_SOURCE_DIR) + "/web";
  o.token = token;
  hm::Result<std::unique_ptr<PageServer>> server = PageServer::Open(o);
  EXPECT_TRUE(server) << server.Why();
  return server ? std::move(server).Value() : nullptr;
}

// The origin must match the host, and the host must be one of the server's own names. The row
// where elsewhere.example is both host and origin shows that agreement between the two is not
// enough.
TEST(WebPageServer, OnlyThisGamesPageOpensTheLiveSocket) {
  auto server = OpenServer();
  const std::string host = "127.0.0.1:" + std::to_string(server->Port());
  EXPECT_EQ(server->PageAddress(), "http://" + host + "/");
  struct Case {
    std::string target, host, origin;
    int status;
  };
  const Case cases[] = {
      {"/live", host, "http://" + host, 101},
      {"/live", "localhost:" + std::to_string(server->Port()), "http://localhost:" + std::to_string(server->Port()), 101},
      {"/live", host, "http://elsewhere.example", 403},  // another site's page
      {"/live", host, "", 403},                           // no origin at all
      {"/live", "elsewhere.example", "http://elsewhere.example", 403},  // a name pointed here
      {"/other", host, "http://" + host, 404},
  };
  for (const Case& c : cases) EXPECT_EQ(Upgrade(*server, c.target, c.host, c.origin), c.status) << c.host << " " << c.origin;

  auto guarded = OpenServer(true);
  const std::string at = "127.0.0.1:" + std::to_string(guarded->Port());
  const std::string address = guarded->PageAddress();
  // The 6 is the length of "token=". Were it missing from the address, npos + 6 would wrap round
  // to 5 and leave a piece of the address, which the length check below then catches.
  const std::string token = address.substr(address.find("token=") + 6);
  EXPECT_EQ(token.size(), 32u);
  // Host and origin are right in all three calls, so the token alone decides: missing, wrong but
  // of the right length, and correct.
  EXPECT_EQ(Upgrade(*guarded, "/live", at, "http://" + at), 403);
  EXPECT_EQ(Upgrade(*guarded, "/live?token=" + std::string(32, '0'), at, "http://" + at), 403);
  EXPECT_EQ(Upgrade(*guarded, "/live?token=" + token, at, "http://" + at), 101);
}

// The client sends twice the allowed number at once: with a limit of 120 that is 240 messages, of
// which 120 reach onMessage. The excess brings one refusal, and the oversized message afterwards
// ends the connection. The exact count relies on the burst falling within one second.
TEST(WebPageServer, APageSendingTooMuchIsRefusedAndLetGoWhileTheGameGoesOn) {
  auto server = OpenServer();
  std::vector<std::string> taken;
  int closed = 0;
  server->onMessage = [&](int, std::string_view text) { taken.emplace_back(text); };
  server->onClose = [&](int) { ++closed; };
  std::atomic<bool> done = false;
  // answers and cutOff belong to the client's thread until the join and are read only after it, so
  // they need no lock.
  std::vector<std::string> answers;
  bool cutOff = false;
  std::thread client([&] {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws(io);
    beast::error_code ec;
    beast::get_lowest_layer(ws).connect(
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()), ec);
    const std::string host = "127.0.0.1:" + std::to_string(server->Port());
    // The origin must be set before the handshake; without it the server answers 403, as the test
    // above shows.
    ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
    if (!ec) ws.handshake(host, "/live", ec);
    // Twice the rate allowed in a second, then one message past the size bound.
    for (int i = 0; !ec && i < 2 * kMaxMessagesPerSecond; ++i) ws.write(asio::buffer(std::string("{}")), ec);
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
    beast::flat_buffer b;
    if (!ec) ws.read(b, ec);
    if (!ec) answers.push_back(beast::buffers_to_string(b.data()));
    if (!ec) ws.write(asio::buffer(std::string(kMaxPageMessage + 1, ' ')), ec);
    // A read appends to the buffer, so the first answer is cleared out before the next one.
    b.clear();
    if (!ec) ws.read(b, ec);
    // This also shows that the excess was refused once, not message by message: a second refusal
    // would be read here without error and leave cutOff false.
    cutOff = ec.failed();
    done = true;
  });
  PollUntil(*server, done);
  client.join();
  std::atomic<bool> gone = false;
  // The client can notice the cut before the server has reported the close. This handler, set
  // while nobody polls, also raises gone so that the wait below has something to end on.
  server->onClose = [&](int) { ++closed, gone = true; };
  // Waits only when the close is still to come. If it was already counted, gone would never be
  // raised and the polling would run its full ten seconds.
  if (closed == 0) PollUntil(*server, gone);
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kMaxMessagesPerSecond));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("\"type\":\"refused\""), std::string::npos) << answers[0];
  EXPECT_NE(answers[0].find("more than 120 messages"), std::string::npos) << answers[0];
  EXPECT_TRUE(cutOff);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(server->Pages(), 0u);
}

TEST(WebPageServer, ServesThePageAndNothingOutsideIt) {
  auto server = OpenServer();
  const std::string host = "127.0.0.1:" + std::to_string(server->Port());
  // A plain GET of the target exactly as written: the request does not tidy up the path as a
  // browser would, so the dots reach the server. Gives 0 when the exchange fails, which matches no
  // expected status.
  auto get = [&](const std::string& target) {
    std::atomic<bool> done = false;
    int status = 0;
    std::thread client([&] {
      asio::io_context io;
      beast::tcp_stream stream(io);
      beast::error_code ec;
      stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()), ec);
      http::request<http::empty_body> req{http::verb::get, target, 11};
      req.set(http::field::host, host);
      if (!ec) http::write(stream, req, ec);
      beast::flat_buffer b;
      http::response<http::string_body> res;
      stream.expires_after(std::chrono::seconds(5));
      if (!ec) http::read(stream, b, res, ec);
      if (!ec) status = static_cast<int>(res.result_int());
      done = true;
    });
    PollUntil(*server, done);
    client.join();
    return status;
  };
  EXPECT_EQ(get("/"), 200);
  EXPECT_EQ(get("/main.js"), 200);
  EXPECT_EQ(get("/three/three.module.js"), 200);
  // Ways out of the web folder: dots, dots in percent form, and dots after a folder that does
  // exist. Names the page has no business with and an unknown picture get the same 404, so the
  // answer does not tell them apart.
  for (const char* outside : {"/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/three/../../package.json",
                              "/package.json", "/.npmrc", "/picture/nothing"})
    EXPECT_EQ(get(outside), 404) << outside;
}

// Two threads take part: one plays both pages with blocking sockets, while this one pumps and
// publishes as the frame loop does. They keep step through taken and labelSet, so the order of the
// input is fixed by the test and not by timing.
TEST(WebFront, SeveralPagesWatchOneGameAndTheirInputIsFedInTheOrderItCame) {
  ShippedLevel game;
  WebFrontOptions options;
  options.webRoot = std::string(HM_SOURCE_DIR) + "/web";
  hm::Result<std::unique_ptr<WebFront>> started = WebFront::Start(*game.session, options);
  ASSERT_TRUE(started) << started.Why();
  std::unique_ptr<WebFront> front = std::move(started).Value();
  const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(front->PageAddress().substr(17)));
  std::vector<WebFront::Line> lines;
  std::atomic<std::size_t> taken = 0;
  std::atomic<bool> labelSet = false, done = false;
  std::vector<std::string> sawLabel(2);
  std::thread pages([&] {
    asio::io_context io;
    std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> ws;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    beast::error_code ec;
    // The first message holding `part`, among the next few.
    auto until = [&](auto& s, const std::string& part) {
      beast::flat_buffer b;
      // Other messages may come before the wanted one, so up to 20 are looked through. The error
      // code is shared by all steps of this thread: after one failure the later steps are skipped
      // and the result is an empty string.
      for (int i = 0; !ec && i < 20; ++i) {
        b.clear();
        s.read(b, ec);
        std::string text = beast::buffers_to_string(b.data());
        if (text.find(part) != std::string::npos) return text;
      }
      return std::string();
    };
    for (int i = 0; i < 2 && !ec; ++i) {
      ws.push_back(std::make_unique<websocket::stream<beast::tcp_stream>>(io));
      auto& s = *ws.back();
      beast::get_lowest_layer(s).expires_after(std::chrono::seconds(5));
      beast::get_lowest_layer(s).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
      s.set_option(websocket::stream_base::decorator(
          [&](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
      if (!ec) s.handshake(host, "/live", ec);
      // Each page waits for its scene, so both are known to be watching before the first input is
      // sent.
      if (!ec) until(s, R"("type":"scene")");
    }
    // One page, the other, the first again: each waits for the game to have taken the one before.
    const std::pair<int, std::string> sent[] = {{0, R"({"v":2,"type":"input","seq":1,"move":[0,1]})"},
                                                {1, R"({"v":2,"type":"click","key":"pauseButton"})"},
                                                {0, R"({"v":2,"type":"input","seq":2,"press":["jump"]})"}};
    // Two connections have no order between them, so without the wait the click could be taken
    // before the first input. After message i the thread waits until i + 1 lines are taken, for
    // about five seconds at most.
    for (std::size_t i = 0; i < std::size(sent) && !ec; ++i) {
      ws[static_cast<std::size_t>(sent[i].first)]->write(asio::buffer(sent[i].second), ec);
      for (int wait = 0; taken < i + 1 && wait < 5000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int wait = 0; !labelSet && wait < 5000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (std::size_t i = 0; i < ws.size() && !ec; ++i) sawLabel[i] = until(*ws[i], R"(["hudLives","x8"])");
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < end) {
    front->Pump(lines);
    // Pump adds to lines and does not start them afresh: the three inputs arrive on separate
    // turns, and the count must still reach 3.
    taken = lines.size();
    // The label is changed on this thread, which owns the game, and only once all the input is in.
    // The flag follows the change, and the Publish below sends the new text to both pages.
    if (taken >= 3 && !labelSet) {
      game.engine->FindById("hudLives")->Get<hm::TextLabel>()->text = "x8";
      labelSet = true;
    }
    front->Publish();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  front.reset();  // the pages' connections close: a read still waiting there ends
  pages.join();
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  // An input message becomes the session's own lines: move [0,1] gives a stick line and press
  // gives a press line. The second input has no move, so no second stick line appears. The lines
  // are only collected here and not run.
  EXPECT_EQ(texts, (std::vector<std::string>{"stick 0.0 1.0", "click pauseButton", "press jump"}));
  // A page that missed the label left an empty string in its slot, so both pages must have
  // received the change, not just one.
  for (const std::string& frame : sawLabel) EXPECT_NE(frame.find(R"(["hudLives","x8"])"), std::string::npos) << frame;
}

}  // namespace
}  // namespace hollowmere
