// The console's own pieces: what it strips from a line, and the help every verb has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AllComponents.h"
#include "Console.h"
#include "ConsoleStory.h"
#include "ConsoleTerminal.h"
#include "Help.h"
#include "Session.h"
#include "TempFolder.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "media/Controls.h"
#include "physics/TriggerVolume.h"

namespace hollowmere {
namespace {

// Checks the text side of the console, mostly through tables of input and expected output. The
// tests cover a line's way from typing to reply: control characters are stripped, a verb is parsed
// and its help found, a word is completed, and status, matches and story are turned into text.
// Most are plain calls on strings and small values. Completion of what a verb takes is the
// exception, since it needs an Engine with objects, a Session on it and a folder on disk.
TEST(Console, ControlCharactersNeverReachTheWords) {
  // A hex escape runs on through the hex digits after it, so a new row must not put a digit or a
  // letter from a to f straight after one unless it belongs to it. In the second row ESC, [ and A
  // go together while the blank behind them stays, which leaves "click buy".
  const struct {
    const char* typed;
    const char* read;
  } cases[] = {
      {"\x0cslide vol 1", "slide vol 1"},                 // Ctrl-L before a verb
      {"click\x1b[A buy", "click buy"},                    // an arrow key's sequence, whole
      {"look\x1b[1;5C", "look"},                           // with parameters
      {"\x1bOAlook", "look"},                              // an arrow in application mode
      {"\x1bxlook", "look"},                               // ESC and one character go
      {"frames\t3\r", "frames 3"},                         // a tab reads as a blank
      {"expect label x \"a\x7f\x01\"", "expect label x \"a\""},
      {"label \"\xc3\xa9\"", "label \"\xc3\xa9\""},        // UTF-8 stays
  };
  for (const auto& c : cases) EXPECT_EQ(StripControls(c.typed), c.read) << c.typed;
}

TEST(Console, EveryVerbHasHelpWhoseExampleIsALineOfThatVerb) {
  for (const Verb& v : VerbTable()) {
    const Verb* h = FindHelp(v.name);
    ASSERT_NE(h, nullptr) << "no help for " << v.name;
    const hm::Result<std::optional<Command>> c = ParseLine(h->example, 1);
    ASSERT_TRUE(c && *c) << v.name << ": " << h->example << ": " << c.Why();
    // Compares addresses, so the parser must point at the very entry of VerbTable(), not at a copy
    // of it.
    EXPECT_EQ((*c)->verb, &v) << h->example;
    EXPECT_EQ(CheckNames(**c, AllComponents()).Why(), "") << h->example;
    EXPECT_NE(HelpText(v.name).find(std::string(v.usage) + "\n  "), std::string::npos);
  }
  EXPECT_EQ(FindHelp("label"), FindHelp("expect label")) << "an expectation is found by its second word too";
  EXPECT_EQ(FindHelp("clik"), nullptr);
}

TEST(Console, ANarrowStatusLineDropsItsLeastImportantFieldsFirst) {
  const std::string full = "Level1 | lives 3 | coins 10 | cups 1 | clock 00 : 05 | advert on screen: ads close ends it";
  const struct {
    // Fields fall out whole until the rest fits. The full line is 90 columns; without cups it is
    // 81 and fits 85, without the scene name 72 for 80, without coins 61 for 70, without lives 51
    // for 60, and the last field alone is 35 for 50. Only when that field is still too wide is it
    // cut, so 10 columns give "advert on " with its blank.
    std::size_t columns;
    const char* shown;
  } cases[] = {
      {200, "Level1 | lives 3 | coins 10 | cups 1 | clock 00 : 05 | advert on screen: ads close ends it"},
      {85, "Level1 | lives 3 | coins 10 | clock 00 : 05 | advert on screen: ads close ends it"},
      {80, "lives 3 | coins 10 | clock 00 : 05 | advert on screen: ads close ends it"},
      {70, "lives 3 | clock 00 : 05 | advert on screen: ads close ends it"},
      {60, "clock 00 : 05 | advert on screen: ads close ends it"},
      {50, "advert on screen: ads close ends it"},
      {10, "advert on "},
  };
  for (const auto& c : cases) EXPECT_EQ(FitStatus(full, c.columns), c.shown) << c.columns;
  // The clock outlasts the counts, and the console's own pause outlasts the scene.
  EXPECT_EQ(FitStatus("Level1 | lives 3 | coins 0 | cups 0 | clock 00 : 12 | paused (resume runs on)", 50),
            "lives 3 | clock 00 : 12 | paused (resume runs on)");
  // Cut on a character boundary, never inside one.
  EXPECT_EQ(FitStatus("caf\xC3\xA9s", 4), "caf\xC3\xA9");
}

TEST(Console, TabCompletesTheOnlyMatchOrWhatAllShareAndListsTheRest) {
  const std::vector<std::string> ops{"T.AddCoins", "T.AddLifes", "T.Reset", "dir/"};
  // The insert is what gets added after the typed word. T.R has one match, so the rest of it comes
  // with a closing blank, while dir/ gets none because a path may go on. T.A matches two names
  // that share T.Add, hence dd; once T.Add is typed nothing more is shared, and the two are
  // listed.
  const struct {
    const char* word;
    const char* insert;
    std::size_t listed;
  } cases[] = {
      {"T.R", "eset ", 0}, {"T.A", "dd", 0}, {"T.Add", "", 2}, {"x", "", 0}, {"d", "ir/", 0}, {"", "", 4},
  };
  for (const auto& c : cases) {
    const Completion r = CompleteWord(c.word, ops);
    EXPECT_EQ(r.insert, c.insert) << c.word;
    EXPECT_EQ(r.list.size(), c.listed) << c.word;
  }
  // Matches that share a UTF-8 lead byte only are not cut inside the character.
  EXPECT_EQ(CompleteWord("caf", {"caf\xC3\xA9", "caf\xC3\xA8"}).insert, "");
}

TEST(Console, AListOfMatchesIsLaidOutWholeUnderTheWidthOrSaysHowManyMore) {
  std::vector<std::string> many;
  for (int i = 0; i < 106; ++i) many.push_back("object" + std::to_string(100 + i));
  const std::string all = LayOutMatches({"aa", "bb", "cc"}, 80);
  EXPECT_EQ(all, "aa  bb  cc\n");
  // The names run from object100 to object205, nine characters each. Three with two blanks between
  // them take 31 of the 40 columns and a fourth would need 42. Five rows show 15 of the 106 names,
  // which leaves 91.
  const std::string some = LayOutMatches(many, 40, 5);
  EXPECT_NE(some.find("object100"), std::string::npos);
  EXPECT_NE(some.find("and 91 more"), std::string::npos) << some;  // 3 a row, 5 rows
  for (std::size_t at = 0, end; (end = some.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 40u) << some;
}

TEST(Console, CompletionOffersWhatTheVerbTakes) {
  hm::Engine engine;
  Session session(engine, AllComponents());
  auto make = [&](const std::string& id) -> hm::SceneObject& {
    hm::SceneObject& o = engine.CreateObject(id, nullptr);
    o.id = id;
    return o;
  };
  // Only buy can be clicked: locked is not interactable and hidden is not shown, and both must
  // stay out of what click offers below.
  make("buy").Add<hm::Button>();
  make("locked").Add<hm::Button>().interactable = false;
  make("hidden").Add<hm::Button>();
  engine.FindById("hidden")->Hide();
  make("vol").Add<hm::Slider>();
  make("gate").Add<hm::TriggerVolume>();
  make("label");
  // Sorting frees the checks from the order in which candidates come, and the binary searches
  // further down need it.
  auto offered = [&](const std::string& before) {
    std::vector<std::string> c = CompletionCandidates(session, before, "");
    std::sort(c.begin(), c.end());
    return c;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(offered("click "), (V{"buy"}));
  EXPECT_EQ(offered("slide "), (V{"vol"}));
  EXPECT_EQ(offered("enter "), (V{"gate"}));
  EXPECT_EQ(offered("call buy "), (V{"Button.Click"}));
  EXPECT_EQ(offered("fire buy "), (V{"Button.onClick"}));
  EXPECT_EQ(offered("speed "), V{});
  // File names after picture and transcript (hidden ones only when asked), and the saves
  // after load and save.
  ::test::TempFolder dir;
  const std::string at = dir.path().string() + "/";
  // The dot folder beside a and b holds a save.db like theirs, so leaving it out of load and save
  // must come from its name.
  for (const char* file : {"shot.png", "saves/a/save.db", "saves/b/save.db", "saves/.b.new-1/save.db", ".hidden"}) {
    std::filesystem::create_directories((dir.path() / file).parent_path());
    std::ofstream(dir.path() / file) << "x";
  }
  auto named = [&](const std::string& before, const std::string& word, const std::filesystem::path* data = nullptr) {
    std::vector<std::string> c = CompletionCandidates(session, before, word, data);
    std::sort(c.begin(), c.end());
    return c;
  };
  EXPECT_EQ(named("picture ", at), (V{at + "saves/", at + "shot.png"}));
  // The word picks the folder and whether dot names show, but does not narrow the result: sh below
  // still brings saves/ and off. Narrowing to the typed letters is left to CompleteWord.
  EXPECT_EQ(named("look --picture ", at + "."), (V{at + ".hidden", at + "saves/", at + "shot.png"}));
  EXPECT_EQ(named("transcript ", at + "sh"), (V{at + "saves/", at + "shot.png", "off"}));
  EXPECT_EQ(named("load ", "", &dir.path()), (V{"a", "b"}));
  EXPECT_EQ(named("save ", "", &dir.path()), (V{"a", "b"}));
  EXPECT_EQ(named("load ", ""), V{}) << "no data folder, no saves";
  const V verbs = offered("");
  for (const char* v : {"click", "expect", "help", "look", "picture", "quit"})
    EXPECT_TRUE(std::binary_search(verbs.begin(), verbs.end(), v)) << v;
  const V expectations = offered("expect ");
  EXPECT_TRUE(std::binary_search(expectations.begin(), expectations.end(), "label"));
  EXPECT_FALSE(std::binary_search(expectations.begin(), expectations.end(), "click"));
}

TEST(Console, WhatHappenedToThePlayerIsToldAsAGameWouldSayIt) {
  const StoryMoment level{.lives = 3, .coins = 150, .cups = 1, .owned = 1, .scene = 1};
  auto with = [&](auto change) {
    StoryMoment m = level;
    change(m);
    return m;
  };
  // Each row tells the difference of two moments. From 150 to 50 coins with owned going from 1 to
  // 2 is a purchase for 100, while 150 to 149 with owned unchanged is just spending. A gain is put
  // down to the video when rewarded was set before. A fall is told when fallen turns on, with
  // lives still at 3, and the revival when it turns off, with the 2 that remain.
  const struct {
    StoryMoment before, after;
    const char* told;
  } cases[] = {
      {level, level, ""},
      {level, with([](StoryMoment& m) { m.fallen = m.interstitial = true; }),
       "You fell. 3 lives left. An advert is on screen: ads close ends it.\n"},
      {with([](StoryMoment& m) { m.interstitial = true; }), with([](StoryMoment& m) { m.fallen = m.interstitial = true; }),
       "You fell. 3 lives left. The advert stays until ads close.\n"},
      {with([](StoryMoment& m) { m.fallen = true; }), with([](StoryMoment& m) { m.lives = 2; }),
       "You are back on your feet at the last checkpoint: 2 lives left.\n"},
      {level, with([](StoryMoment& m) { m.coins = 50, m.owned = 2; }), "You bought a character for 100 coins (50 left).\n"},
      {level, with([](StoryMoment& m) { m.coins = 149; }), "You spent 1 coin (149 left).\n"},
      {with([](StoryMoment& m) { m.rewarded = true; }), with([](StoryMoment& m) { m.coins = 250; }),
       "The video paid 100 coins (250 in all).\n"},
      {level, with([](StoryMoment& m) { m.cups = 2, m.coins = 170; }),
       "Checkpoint 2 reached: your best so far.\nYou got 20 coins (170 in all).\n"},
      // A new scene is no fall, even when its controls start hidden.
      {level, with([](StoryMoment& m) { m.fallen = true, m.scene = 0; }), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TellStory(c.before, c.after), c.told);
}

}  // namespace
}  // namespace hollowmere
