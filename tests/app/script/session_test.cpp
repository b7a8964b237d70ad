// Session-script commands against an engine built by code: player actions, the
// registry's calls and fields, and each expectation's pass and failure texts.
#include <gtest/gtest.h>

#include "AllComponents.h"
#include "MyConsumableManager.h"
#include "Session.h"
#include "SessionLine.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "kits/ads/SimulatedAds.h"
#include "media/Controls.h"
#include "media/TextLabel.h"
#include "physics/TriggerVolume.h"
#include "web/UrlOpener.h"

namespace hollowmere {
namespace {

// Writes a log line on every frame: lines written during a time advance.
class Ticker : public hm::Component {
 protected:
  // The number shows which frame wrote the line, so a test can tell lines inside a time advance
  // from earlier ones: two frames on a fresh engine end with "tick 2".
  void OnFrame() override { GetEngine().GetLog().Info("tick " + std::to_string(GetEngine().FrameCount())); }
};

// An engine, a session on it and a small scene, built anew for each test. The engine is declared
// before the session because the session is constructed from it and must be destroyed first. The
// listeners capture this to reach the counters, so a World must stay where it was built and not be
// copied or moved.
struct World {
  hm::Engine engine;
  Session session{engine, AllComponents()};
  int clicks = 0, changes = 0, entries = 0;

  // Creates an object and gives it the id that script lines look it up by. The id is set in a
  // separate step after creation, and the returned reference lets callers add components at once.
  hm::SceneObject& Make(const std::string& id, hm::SceneObject* parent = nullptr) {
    hm::SceneObject& o = engine.CreateObject(id, parent);
    o.id = id;
    return o;
  }

  // Builds nine objects covering what the commands act on: a label, three buttons (one not
  // interactable, one under a hidden parent), a slider, a trigger, the coin manager and a sound
  // source. The look tests count and list these objects, so adding one here can change their
  // expected texts.
  World() {
    Make("coins").Add<hm::TextLabel>().text = "x0";
    auto& buy = Make("buy").Add<hm::Button>();
    buy.onClick.Add([this] { ++clicks; });
    Make("locked").Add<hm::Button>().interactable = false;
    hm::SceneObject& panel = Make("panel");
    // Shares the counter with buy, so a click that gets through to either button shows up in
    // clicks.
    Make("inner", &panel).Add<hm::Button>().onClick.Add([this] { ++clicks; });
    // Only the parent is hidden. The inner button is out of reach through it and becomes clickable
    // as soon as the panel is shown.
    panel.Hide();
    auto& vol = Make("vol").Add<hm::Slider>();
    // With a range of 0 to 10, sliding to 12 must end at 10.
    vol.maxValue = 10;
    vol.onValueChanged.Add([this] { ++changes; });
    Make("gate").Add<hm::TriggerVolume>().onEnter.Add([this] { ++entries; });
    auto& mgr = Make("mgr").Add<MyConsumableManager>();
    // The label is looked up by id and the result is used unchecked, so coins has to be made
    // before this line. The link is what lets AddCoins change the label's text.
    mgr.coins_Counts.push_back(engine.FindById("coins")->Get<hm::TextLabel>());
    auto& music = Make("music").Add<hm::AudioSource>();
    // The clip has a name and no sound data set here; the name is what "expect played" lines
    // compare.
    music.clip.name = "Theme";
  }

  Session::Result Run(const std::string& line) { return RunLine(session, line); }
};

struct Case {
  const char* line;
  bool ok;
  const char* message;  // a part of the failure text; "" when it holds
};

// Runs the lines in order in one World, so each case sees what the earlier ones did, and
// reordering rows can change results. A failed check does not stop the rest.
void RunCases(World& w, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    const Session::Result r = w.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << c.line << "\n  message: " << r.message;
    // An empty message is found in every text, so "" in a row makes no claim about the message.
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.line << "\n  message: " << r.message;
    // The result must say whether the line was an expectation, pass or fail. The check looks at
    // the very start of the line, so a row with leading blanks would be misjudged.
    EXPECT_EQ(r.expectation, std::string_view(c.line).starts_with("expect")) << c.line;
  }
}

TEST(Session, PlayerActionsGoThroughTheControlsAndAreRefusedLikeATap) {
  World w;
  RunCases(w, {
                  {"click buy", true, ""},
                  {"click locked", false, "cannot be clicked: it is not interactable"},
                  {"click inner", false, "cannot be clicked: its parent 'panel' is hidden"},
                  {"click nobody", false, "no object with id 'nobody' in the scene"},
                  {"click coins", false, "'coins' has no button"},
                  {"slide vol 12", true, ""},
                  {"slide coins 1", false, "'coins' has no slider"},
                  {"enter gate", true, ""},
              });
  // One listener call, from "click buy". The refused clicks on locked and inner must not reach the
  // listeners.
  EXPECT_EQ(w.clicks, 1);
  EXPECT_EQ(w.changes, 1);
  EXPECT_EQ(w.entries, 1);
  EXPECT_EQ(w.engine.FindById("vol")->Get<hm::Slider>()->value, 10);  // held at the end of its range

  // Turns both situations round: inner becomes reachable through its shown parent, and the gate,
  // entered before, is now refused.
  w.engine.FindById("panel")->Show();
  w.engine.FindById("gate")->Hide();
  RunCases(w, {
                  {"click inner", true, ""},
                  {"enter gate", false, "cannot be entered: 'gate' is hidden"},
              });
  EXPECT_EQ(w.clicks, 2);
  EXPECT_EQ(w.entries, 1);
}

// Setting a key to absent removes it, in the save and in the preferences alike, and the following
// expectations confirm it. The last row fails because this World builds its objects in code and
// has no build list to load from.
TEST(Session, SetTakesAKeyAwayAndSceneLoadsOnlyWhatTheBuildListHas) {
  World w;
  RunCases(w, {
                  {"set save Coins 5", true, ""},
                  {"set pref Music 1", true, ""},
                  {"set save Coins absent", true, ""},
                  {"set pref Music absent", true, ""},
                  {"expect save Coins absent", true, ""},
                  {"expect pref Music absent", true, ""},
                  {"scene 0", false, "the build list has no scenes"},
              });
}

// One AddCoins call is followed through three places: the label, the save and the manager's own
// field. A field that holds references to labels reads as a list of their ids, here ["coins"]. The
// rows also show that asking for a component the object lacks fails, even when the type itself is
// known.
TEST(Session, CallsAndFieldsGoThroughTheRegistry) {
  World w;
  RunCases(w, {
                  {"call mgr MyConsumableManager.AddCoins 5", true, ""},
                  {"expect label coins \"x5\"", true, ""},
                  {"expect save Coins 5", true, ""},
                  {"expect field mgr MyConsumableManager.remaining_Coins 5", true, ""},
                  {"expect field mgr MyConsumableManager.coins_Counts [\"coins\"]", true, ""},
                  {"expect field mgr MyConsumableManager.coins_Counts []", false, "found [\"coins\"]"},
                  {"call mgr MyConsumableManager.AddCoins \"five\"", false, "bad arguments"},
                  {"call buy MyConsumableManager.AddCoins 1", false, "'buy' has no MyConsumableManager component"},
                  {"call buy Button.Click", true, ""},
                  {"call vol Slider.SetValue 2.5", true, ""},
                  {"expect field vol Slider.value 2.5", true, ""},
                  {"expect field vol Slider.value 2.6", false, "found 2.5"},
                  {"expect field locked Button.interactable false", true, ""},
                  {"expect field coins Slider.value 0", false, "'coins' has no Slider component"},
                  {"expect field nobody Slider.value 0", false, "no object with id 'nobody'"},
              });
  // Calling Button.Click through the registry runs the click listeners, unlike the slider's
  // SetValue below.
  EXPECT_EQ(w.clicks, 1);
  EXPECT_EQ(w.changes, 0);  // set by code: the change wiring does not run
  // Still 5: the call with "five" was refused before it could change the save.
  EXPECT_EQ(w.engine.Save().ReadInt("Coins", 0), 5);
}

// CheckNames needs just the parsed command and the component registry, no session or scene. It can
// therefore catch wrong types, operations, fields and argument counts before any line runs,
// whereas a missing object shows up only when its line is run.
TEST(Session, NamesTheRegistryDoesNotKnowAreFoundBeforeRunning) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"call mgr Ledger.AddCoins 5", "unknown component type 'Ledger'"},
      {"call mgr MyConsumableManager.AddCoin 5", "has no operation 'AddCoin' (its operations: AddLifes, AddCoins)"},
      {"call mgr MyConsumableManager.AddCoins", "'MyConsumableManager.AddCoins' takes 1 argument (int), got 0"},
      {"call mgr MyConsumableManager.AddCoins 1 2", "takes 1 argument (int), got 2"},
      {"expect field buy Button.onClik []", "component type 'Button' has no field 'onClik' (its fields: "
                                            "interactable, onClick)"},
      {"fire buy Button.interactable", "'Button.interactable' is not an event but bool"},
      {"fire buy Nope.onClick", "unknown component type 'Nope'"},
      {"call buy Button.Click", ""},
      {"fire buy Button.onClick", ""},
      {"click nobody", ""},  // ids are looked up at run time
  };
  for (const auto& c : cases) {
    const hm::Result<std::optional<Command>> command = ParseLine(c.line, 1);
    // Both layers must hold, the Result and the optional in it, because the double dereference
    // below opens both.
    ASSERT_TRUE(command && *command) << c.line << ": " << command.Why();
    const std::string found = CheckNames(**command, AllComponents()).Why();
    // Rows that expect no error need their own branch: searching for "" succeeds in any text, so
    // an unwanted error would pass unnoticed.
    if (*c.error == '\0') EXPECT_EQ(found, "") << c.line;
    else EXPECT_NE(found.find(c.error), std::string::npos) << c.line << "\n  got: " << found;
  }
}

TEST(Session, ExpectationsSayWhatTheyFound) {
  World w;
  // The save and the preferences are separate stores. Lifes is written only to the save, so the
  // row asking for it as a preference finds it absent. Keys are also case-sensitive: lifes is not
  // Lifes.
  w.engine.Save().WriteInt("Lifes", 3);
  // Store expectations compare the type as well as the value, so 3.0 does not match the int 3 held
  // by Lifes. The float is reported as 0.3, without its rounding digits.
  w.engine.Save().WriteFloat("AudioSFX", 0.3f);
  w.engine.Preferences().WriteInt("PASSED", 1);
  // "expect fps" reads this target rate, not a measured speed; no frame is run in this test.
  w.engine.SetTargetFrameRate(60);
  w.engine.SetTimeScale(0.5f);
  RunCases(w, {
                  {"expect label coins \"x0\"", true, ""},
                  {"expect label coins \"x1\"", false, "found \"x0\""},
                  {"expect label buy \"x0\"", false, "'buy' has no text label"},
                  {"expect shown buy", true, ""},
                  {"expect hidden panel", true, ""},
                  {"expect hidden inner", true, ""},
                  {"expect shown inner", false, "found hidden: its parent 'panel' is hidden"},
                  {"expect hidden buy", false, "found shown"},
                  {"expect shown nobody", false, "no object with id 'nobody'"},
                  {"expect save Lifes 3", true, ""},
                  {"expect save Lifes 4", false, "found int 3"},
                  {"expect save Lifes 3.0", false, "found int 3"},
                  {"expect save AudioSFX 0.3", true, ""},
                  {"expect save AudioSFX 0.31", false, "found float 0.3"},
                  {"expect save AudioSFX 0", false, "found float 0.3"},
                  {"expect save Coins absent", true, ""},
                  {"expect save Lifes absent", false, "found int 3"},
                  {"expect save lifes 3", false, "found absent"},
                  {"expect pref PASSED 1", true, ""},
                  {"expect pref PASSED2 absent", true, ""},
                  {"expect pref Lifes 3", false, "found absent"},
                  {"expect scene 0", false, "found no scene loaded"},
                  {"expect fps 60", true, ""},
                  {"expect fps 30", false, "found 60"},
                  {"expect timescale 0.5", true, ""},
                  {"expect timescale 1", false, "found 0.5"},
                  {"expect no-log-errors", true, ""},
              });
  // Written only after the table, since the table's last row needs a log without errors. From here
  // on that expectation fails for the rest of the World's life, and it quotes the first error
  // line.
  w.engine.GetLog().Error("something broke");
  RunCases(w, {{"expect no-log-errors", false, "found 1 error line(s), the first: \"something broke\""}});
}

TEST(Session, LogAndSoundWindowsBeginAtTheLastTimeAdvance) {
  World w;
  // No time has advanced yet, so the window still reaches back to the start and this line is
  // inside it.
  w.engine.GetLog().Info("before the frames");
  RunCases(w, {
                  {"expect log \"before\"", true, ""},
                  {"call music AudioSource.Play", true, ""},
                  {"expect played music Theme", true, ""},
              });
  // Added after the first rows so that its lines come only from the advances below. It is created
  // without an id because no script line needs to find it.
  w.engine.CreateObject("ticker").Add<Ticker>();
  // The first advance writes tick 1 and tick 2 and pushes the earlier log line and the Play out of
  // the window. "log-ever" ignores the window and still finds the old line. The second advance
  // runs ticks 3 to 5, so tick 2 is now outside as well. Between them, Stop alone does not count
  // as playing Theme, but the later PlayOnce of Jingle does count, although a stop came before it.
  RunCases(w, {
                  {"frames 2", true, ""},
                  // Lines written during the frames count; those before them no longer do.
                  {"expect log \"tick 2\"", true, ""},
                  {"expect log \"before the frames\"", false, "no log line since the last time advance contains"},
                  {"expect log-ever \"before the frames\"", true, ""},
                  {"expect log-ever \"never written\"", false, "no log line so far contains \"never written\""},
                  {"expect played music Theme", false, "nothing was asked of it since the last time advance"},
                  {"call music AudioSource.Stop", true, ""},
                  {"expect played music Theme", false, "found stop"},
                  {"call music AudioSource.PlayOnce Jingle", true, ""},
                  {"expect played music Jingle", true, ""},
                  {"expect played coins Theme", false, "'coins' has no audio source"},
                  {"seconds 0.1", true, ""},
                  {"expect log \"tick 5\"", true, ""},
                  {"expect log \"tick 2\"", false, "no log line"},
              });
  // Two frames plus the three that 0.1 seconds takes.
  EXPECT_EQ(w.engine.FrameCount(), 5);
}

TEST(Session, LogLevelsAndWholeSoundHistoriesCanBeExpected) {
  World w;
  // Neither log text contains the word "error". The row that searches for it as plain text relies
  // on this to fail, so keep the word out of both lines.
  w.engine.GetLog().Info("saved 3 coins");
  w.engine.GetLog().Error("coins label is not set");
  // A level before the text narrows the search, and a miss says so when the text exists at the
  // other level. The sounds rows compare the whole list: a missing, extra or reordered entry
  // fails. After "frames 1" the window is empty again, so [] holds once more.
  RunCases(w, {
                  {"expect log error \"not set\"", true, ""},
                  {"expect log info \"saved\"", true, ""},
                  {"expect log-ever error \"not set\"", true, ""},
                  {"expect log error", false, "no log line"},  // one word is the text, at any level
                  {"expect log error \"saved\"", false,
                   "no error line since the last time advance contains \"saved\" (an info line does)"},
                  {"expect log-ever info \"label\"", false, "no info line so far contains \"label\" (an error line does)"},
                  {"expect log info \"never\"", false, "no info line since the last time advance contains \"never\""},
                  // Exactly what was asked of the source since the last advance, in order.
                  {"expect sounds music []", true, ""},
                  {"call music AudioSource.Stop", true, ""},
                  {"call music AudioSource.PlayOnce Error", true, ""},
                  {"expect sounds music [\"stop\", \"once Error\"]", true, ""},
                  {"expect sounds music [\"once Error\"]", false, "found [\"stop\", \"once Error\"]"},
                  {"expect sounds music [\"once Error\", \"stop\"]", false, "found"},
                  {"expect sounds music [\"stop\", \"once Error\", \"once Error\"]", false, "found"},
                  {"expect sounds coins []", false, "'coins' has no audio source"},
                  {"frames 1", true, ""},
                  {"expect sounds music []", true, ""},
              });
  // These are refused while parsing, so no World is involved. A level has to be a bare word: the
  // quoted "error" followed by another text is rejected. A sounds list may hold only texts, so [1]
  // fails although it is valid JSON.
  const struct {
    const char* line;
    const char* error;
  } malformed[] = {
      {"expect log warning \"x\"", "'warning' is not a log level (info or error)"},
      {"expect log \"error\" \"x\"", "is not a log level"},
      {"expect log error a b", "wrong number of arguments (3); use: expect log [info|error] TEXT"},
      {"expect sounds music \"stop\"", "is not a list of texts"},
      {"expect sounds music [1]", "is not a list of texts"},
      {"expect sounds music", "use: expect sounds ID LIST"},
  };
  for (const auto& m : malformed) {
    const std::string error = ParseLine(m.line, 1).Why();
    EXPECT_NE(error.find(m.error), std::string::npos) << m.line << "\n  got: " << error;
  }
}

TEST(Session, TheAdsNetworkIsSteeredAndCountedFromScripts) {
  World w;
  // The engine takes over the simulated network, and the test keeps a reference to it for asking
  // and showing adverts directly.
  auto& ads = w.engine.InstallKit<hm::AdsKit>(std::make_unique<hm::SimulatedAds>(w.engine));
  // The close and leave rows must come before any advert is shown, as they check the refusal. "ads
  // ready" must come before the two Show calls below.
  RunCases(w, {{"ads close", false, "no interstitial is on screen"},
               {"ads leave", false, "no rewarded video is on screen"},
               {"ads ready", true, ""}});
  // The callbacks capture these by reference and run during the script lines below, while both are
  // still alive.
  int closed = 0;
  std::vector<bool> ends;
  ads.ShowInterstitial([&] { ++closed; });
  ads.ShowRewardedVideo([&](bool watched) { ends.push_back(watched); });
  // An interstitial and a rewarded video are both up at this point. "ads close" ends only the
  // first, so a second close is refused while "ads leave" still finds the video.
  RunCases(w, {{"expect ads shown 1", true, ""},
               {"expect ads rewarded-shown 2", false, "found 1"},
               {"ads close", true, ""},
               {"ads close", false, "no interstitial is on screen"},
               {"ads leave", true, ""},
               {"ads notready", true, ""},
               {"expect ads asked 0", true, ""}});
  EXPECT_EQ(closed, 1);
  // Leaving reports the video as not watched, and exactly once.
  EXPECT_EQ(ends, std::vector<bool>{false});
  // This query is the one that moves the count from "asked 0" above to "asked 1" below, so it has
  // to stay between the two tables.
  EXPECT_FALSE(ads.IsInterstitialReady());
  RunCases(w, {{"expect ads asked 1", true, ""},
               {"network down", true, ""},
               {"network settle", true, ""},
               {"expect opened https://games.example.invalid/", false, "nothing was opened"},
               {"network up", true, ""}});
}

TEST(Session, LookShowsWhatIsOnScreen) {
  World w;
  // Set on the field directly, so that the listing has a value to show other than the default.
  w.engine.FindById("vol")->Get<hm::Slider>()->value = 2.5f;
  const std::string look = w.Run("look").output;
  // The newlines on both sides make this match a whole line with its exact indent, not a part of a
  // longer one.
  EXPECT_NE(look.find("\n  coins: label \"x0\"\n"), std::string::npos) << look;
  EXPECT_NE(look.find("\n  buy: button\n"), std::string::npos) << look;
  // Shown but showing nothing (a button that cannot be clicked): counted, listed by `look all`.
  EXPECT_EQ(look.find("locked"), std::string::npos) << look;
  // The four are locked, gate, mgr and music. Coins, buy and vol have lines of their own, while
  // panel and inner are hidden and are not counted. Any object added to World moves this number.
  EXPECT_NE(look.find("\n  and 4 more active objects that show nothing"), std::string::npos) << look;
  EXPECT_NE(w.Run("look all").output.find("\n  locked\n"), std::string::npos) << w.Run("look all").output;
  EXPECT_NE(look.find("\n  vol: slider 2.5 (0.0 to 10.0)\n"), std::string::npos) << look;
  EXPECT_EQ(look.find("panel"), std::string::npos) << look;
  EXPECT_EQ(look.find("inner"), std::string::npos) << look;
  w.engine.FindById("panel")->Show();
  // Once shown, the panel gets a line although it has nothing to show itself, and its child is
  // indented two spaces further below it.
  EXPECT_NE(w.Run("look").output.find("\n  panel\n    inner: button\n"), std::string::npos);

  // Any component may say what it shows; those that say nothing add nothing.
  struct Gauge : hm::Component {
    std::string Describe() const override { return "gauge 7"; }
  };
  hm::SceneObject& meter = w.Make("meter");
  // Quotes and a line break in a label are printed escaped, so one object stays on one line.
  meter.Add<hm::TextLabel>().text = "a \"b\"\n";
  meter.Add<Ticker>();
  meter.Add<Gauge>();
  // The descriptions of one object are joined by commas in the order the components were added.
  // The Ticker between the two leaves no gap or extra comma.
  EXPECT_NE(w.Run("look").output.find("\n  meter: label \"a \\\"b\\\"\\n\", gauge 7\n"), std::string::npos)
      << w.Run("look").output;
}

TEST(Session, LookNamesOneObjectTheButtonsAndWhatChanged) {
  World w;
  // One object, hidden or not, with its children and its component types.
  EXPECT_EQ(w.Run("look panel").output, "  panel: hidden\n    inner: under a hidden parent [Button]\n");
  // A near miss gets a suggestion: panl is one letter short of panel, and Buy differs only in
  // case. The status and picture lines are refused because nothing in this World provides them.
  RunCases(w, {{"look panl", false, "no object with id 'panl' in the scene (did you mean 'panel'?)"},
               {"click Buy", false, "(did you mean 'buy'?)"},
               {"click nowhere", false, "no object with id 'nowhere' in the scene"},
               {"status", false, "this session has no status line"},
               {"look --picture a.png", false, "this session draws no pictures"}});
  // RunCases can only check that a text is present, so the absence of a suggestion is checked
  // apart.
  EXPECT_EQ(w.Run("click nowhere").message.find("did you mean"), std::string::npos);
  // Lists what the player can act on now, which includes the slider. Locked is not interactable
  // and inner is under a hidden parent, so both are left out.
  EXPECT_EQ(w.Run("look buttons").output, "  buy: button\n  vol: slider 0.0 (0.0 to 10.0)\n");

  // Nothing was touched since the looks above, so there is nothing to tell.
  EXPECT_EQ(w.Run("look changed").output, "nothing changed since the last look\n");
  w.engine.FindById("panel")->Show();
  w.engine.FindById("buy")->Hide();
  // Works only because the panel was shown two lines earlier. The click itself is not among the
  // reported changes.
  w.Run("click inner");
  w.engine.FindById("coins")->Get<hm::TextLabel>()->text = "x5";
  w.engine.FindById("music")->Get<hm::AudioSource>()->Play();
  // The look is run once and compared on the spot. Running it again for the failure text would
  // print that nothing changed, because each look moves the starting point.
  EXPECT_EQ(w.Run("look changed").output,
            "shown: panel\nhidden: buy\nlabel coins \"x0\" \u2192 \"x5\"\nsounds: music play Theme\n")
      << "the panel's child came with it and is not listed on its own";
  w.Run("look buttons");
  EXPECT_EQ(w.Run("look changed").output, "nothing changed since the last look\n") << "every look marks the start";

  // An advert put up says how it ends, and its closing is told; so is a page opened.
  auto& ads = w.engine.InstallKit<hm::AdsKit>(std::make_unique<hm::SimulatedAds>(w.engine));
  // Makes the simulated adverts available before one is shown.
  w.Run("ads ready");
  ads.ShowInterstitial([] {});
  EXPECT_TRUE(hm::UrlOpener::Of(w.engine).Open("https://games.example.invalid/a"));
  EXPECT_EQ(w.Run("look changed").output,
            "advert: an interstitial is on screen; `ads close` ends it\n"
            "opened \"https://games.example.invalid/a\"\n");
  w.Run("ads close");
  // The page opened earlier is not repeated, as the look before already told it.
  EXPECT_EQ(w.Run("look changed").output, "advert: the interstitial closed\n");

  // Until this hook is set, "status" is refused, as checked above. It gets the session, so it can
  // report from the engine; no frame has run in this test, hence frame 0.
  w.session.hooks.status = [](Session& s) { return "frame " + std::to_string(s.GetEngine().FrameCount()); };
  EXPECT_EQ(w.Run("status").output, "frame 0\n");
}

TEST(Session, LookEndsWithThePagesOpenedSoFar) {
  World w;
  EXPECT_EQ(w.Run("look").output.find("opened"), std::string::npos) << "nothing was opened yet";
  hm::UrlOpener& opener = hm::UrlOpener::Of(w.engine);
  EXPECT_TRUE(opener.Open("https://games.example.invalid/a"));
  EXPECT_FALSE(opener.Open("file:///etc/passwd"));  // refused: never listed
  // The quotes in this address check that the listing escapes them.
  EXPECT_TRUE(opener.Open("http://games.example.invalid/b?x=\"1\""));
  const std::string look = w.Run("look").output;
  // Pages are listed in the order they were opened, one per line, with inner quotes escaped.
  const std::string tail = "\nopened \"https://games.example.invalid/a\"\nopened \"http://games.example.invalid/b?x=\\\"1\\\"\"\n";
  // Has to stop the test on failure: with a shorter text the unsigned subtraction below would wrap
  // round and substr would throw.
  ASSERT_GE(look.size(), tail.size()) << look;
  EXPECT_EQ(look.substr(look.size() - tail.size()), tail) << look;
  EXPECT_EQ(look.find("passwd"), std::string::npos) << look;
}

}  // namespace
}  // namespace hollowmere
