/*
 * Tests the way from scene text to running objects: parsing, naming faults by file and line,
 * building, wiring and checking content without building it. Tests that need an engine write a
 * build list and scene files into a temporary folder, load scene 0, run a frame and then look at
 * the objects and the error log. Others hand text straight to SceneFile::FromText or to the JSON
 * helpers and compare the faults returned. The Tally component stands in for game code: it is
 * registered with the platform types, and its creation steps are written to a journal shared by
 * the whole program, so a test that reads the journal clears it first.
 */
#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/Engine.h"
#include "kits/controller/DelayedEventList.h"
#include "media/Controls.h"
#include "media/TextLabel.h"
#include "runtime/PlatformComponents.h"
#include "scene/BuildList.h"
#include "scene/ContentCheck.h"
#include "scene/JsonLines.h"
#include "scene/Register.h"
#include "scene/SceneFile.h"

namespace hm {
namespace {

namespace fs = std::filesystem;

// Creation steps seen by Tally components, oldest first.
std::vector<std::string>& Journal() {
  // Lives until the program ends, so entries from earlier tests stay in it until someone clears
  // it.
  static std::vector<std::string> journal;
  return journal;
}

// A running total shown on a label, as a scene would wire it.
class Tally : public Component {
 public:
  std::int32_t total = 0;
  Ref<TextLabel> label;

  // Works without a label too: the total still grows and nothing is shown.
  void Add(std::int32_t amount) {
    total += amount;
    if (label) label->text = std::to_string(total);
  }

  // An unset label is a fault for the content check but doesn't stop a load: the scene in
  // AGoodSceneIsBuiltInFileOrderWiredAndPlayed has a Tally without one and loads with no errors.
  void CheckAuthoring(std::vector<std::string>& faults) const {
    if (!label) faults.push_back("label is not set");
  }

 protected:
  // Writes down the fields as they are at this moment, so a journal line proves whether the loader
  // set them before the creation step. An unset label is written as "-".
  void OnCreate() override {
    Journal().push_back(Object().id + " label=" + (label ? label->Object().id : "-") +
                        " total=" + std::to_string(total));
  }
};
// Listing Add here is what lets a scene call it as "t/Tally.Add"; total and label become fields a
// scene file may set.
BOOST_DESCRIBE_STRUCT(Tally, (), (total, label, Add))

ComponentRegistry& Types() {
  // Built on first use and then shared by the tests, which only read it.
  static ComponentRegistry registry = [] {
    ComponentRegistry r;
    RegisterPlatformComponents(r);
    r.Register<Tally>("Tally");
    return r;
  }();
  return registry;
}

// A content folder of its own under the test temp folder, removed afterwards.
class Content {
 public:
  // The folders on the way are made first, since opening a file doesn't create them. Binary mode
  // keeps the text byte for byte.
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories((Root() / relative).parent_path());
    std::ofstream(Root() / relative, std::ios::binary) << text;
  }
  const fs::path& Root() const { return temp_.path(); }

 private:
  test::TempFolder temp_{"hm-scene"};
};

// Gives the engine the content's build list and loads scene 0; false when the build
// list itself is faulty.
bool LoadFirstScene(Engine& engine, const Content& content) {
  std::vector<SceneError> errors;
  engine.SetBuildList(MakeBuildList(content.Root(), Types(), errors));
  if (!errors.empty()) return false;
  // A fault in the scene file itself doesn't change the result: it goes to the engine's log, where
  // the tests look for it with ErrorLines.
  engine.LoadScene(0);
  engine.Frame();
  return true;
}

// Zero after a refused load means that not even the sound objects of the file were created.
int CountObjects(const Engine& engine) {
  int n = 0;
  engine.ForEachObject([&](SceneObject&) { ++n; });
  return n;
}

// Joins the error lines into one text, so a test can search for a fragment without knowing which
// line holds it. Lines of other levels are left out.
std::string ErrorLines(Engine& engine) {
  std::string text;
  for (const auto& l : engine.GetLog().Lines())
    if (l.level == LogLevel::Error) text += l.text + "\n";
  return text;
}

// Each case puts one fault into an otherwise sound scene, loads it through the build list and
// expects a fragment of the error, the full path of the file and no objects.
TEST(SceneFile, EveryKindOfFaultIsNamedAndTheSceneCreatesNothing) {
  // Objects the faulty rows refer to.
  const std::string cast = R"(
    {"id": "t", "components": [{"type": "Tally"}]},
    {"id": "plain"},
    {"id": "two", "components": [{"type": "TextLabel"}, {"type": "TextLabel"}, {"type": "Tally"}, {"type": "Tally"}]})";
  // The faulty row comes before the cast, so its references point forward in the file. The
  // argument may hold several objects parted by commas, as the parent cycle case does.
  auto scene = [&](const std::string& object) {
    return R"({"name": "bad", "objects": [)" + object + "," + cast + "]}";
  };
  // Puts a single component on an object "x", which is why the expected errors name that object.
  auto with = [&](const std::string& component) { return scene(R"({"id": "x", "components": [)" + component + "]}"); };
  struct Case {
    std::string name, text, error;
  };
  // The error column is a fragment to be found in the log, not the whole line. The cast supplies
  // the targets: "plain" lacks a TextLabel, and "two" has two of each component, so a reference or
  // call to it is ambiguous. 2147483648 is one more than a 32-bit int can hold.
  const std::vector<Case> cases = {
      {"syntax", "{\"objects\": [\n  {\"id\": \"a\",\n   \"name\": }\n]}", "bad.json:3: JSON: syntax error"},
      {"not an object", "[]", "a scene file is a JSON object"},
      {"unknown type", with(R"({"type": "Buton"})"),
       "object 'x', component 'Buton': unknown component type (did you mean 'Button'?)"},
      {"unknown field", with(R"({"type": "TextLabel", "fields": {"txt": "hi"}})"),
       "component 'TextLabel', field 'txt': unknown field (TextLabel has: text) (did you mean 'text'?)"},
      {"operation as a field", with(R"({"type": "Tally", "fields": {"Add": 1}})"),
       "field 'Add': is an operation, not a field"},
      {"wrong kind", with(R"({"type": "Button", "fields": {"interactable": "yes"}})"),
       "field 'interactable': expected bool (true or false), got the text \"yes\""},
      {"int too big", with(R"({"type": "Tally", "fields": {"total": 2147483648}})"),
       "2147483648 is out of range for an int"},
      {"int not whole", with(R"({"type": "Tally", "fields": {"total": 1.5}})"),
       "expected int (a whole number), got 1.5"},
      {"dangling reference", with(R"({"type": "Tally", "fields": {"label": "ghost"}})"),
       "field 'label': no object 'ghost' in the scene"},
      {"lacking component", with(R"({"type": "Tally", "fields": {"label": "plain"}})"),
       "object 'plain' has no TextLabel"},
      {"ambiguous reference", with(R"({"type": "Tally", "fields": {"label": "two"}})"),
       "ambiguous reference: object 'two' has 2 TextLabel"},
      {"unknown operation", with(R"({"type": "Button", "fields": {"onClick": [{"call": "t/Tally.Ad"}]}})"),
       "field 'onClick': action 0: call: Tally has no operation 'Ad' (it has: Add(int))"},
      {"argument count", with(R"({"type": "Button", "fields": {"onClick": [{"call": "t/Tally.Add"}]}})"),
       "Tally.Add(int) takes 1 argument (int), got 0"},
      {"argument kind",
       with(R"({"type": "Button", "fields": {"onClick": [{"call": "t/Tally.Add", "args": ["two"]}]}})"),
       "Tally.Add(int) argument 0: expected int"},
      {"ambiguous call", with(R"({"type": "Button", "fields": {"onClick": [{"call": "two/Tally.Add", "args": [1]}]}})"),
       "ambiguous call: object 'two' has 2 Tally; write \"two/Tally[n].Add\""},
      {"hide nobody", with(R"({"type": "Button", "fields": {"onClick": [{"hide": "ghost"}]}})"),
       "action 0: hide: no object 'ghost' in the scene"},
      {"delayed entry",
       with(R"({"type": "DelayedEventList", "fields": {"entries": [{"delay": "soon", "actions": []}]}})"),
       "field 'entries': entry 0: delay: expected float"},
      {"duplicate id", scene(R"({"id": "t"})"), "object 't', field 'id': duplicate id (first used at line"},
      {"missing id", scene(R"({"name": "anonymous"})"), "object entry 0 needs an \"id\""},
      {"unknown parent", scene(R"({"id": "x", "parent": "ghost"})"),
       "object 'x', field 'parent': unknown parent 'ghost'"},
      {"parent cycle", scene(R"({"id": "x", "parent": "y"}, {"id": "y", "parent": "x"})"),
       "parent cycle: 'x' -> 'y' -> 'x'"},
      {"unknown object key", scene(R"({"id": "x", "postion": [0, 0, 0]})"), "(did you mean 'position'?)"},
      {"layer", scene(R"({"id": "x", "layer": 40})"), "a layer is a whole number from 0 to 31, got 40"},
      {"rotation", scene(R"({"id": "x", "rotation": {"angle": 5}})"), "expected a rotation"},
      {"duplicate key", scene(R"({"id": "x", "shown": true, "shown": false})"), "key \"shown\" appears twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder and a new engine for each case keep an earlier case's errors out of this one's
    // log.
    Content content;
    content.Write("build.json", R"({"scenes": [{"name": "Bad", "file": "bad.json"}]})");
    content.Write("bad.json", c.text);

    Engine engine;
    // True is expected even here, because the build list is sound and only the scene it names is
    // faulty.
    ASSERT_TRUE(LoadFirstScene(engine, content));
    EXPECT_EQ(CountObjects(engine), 0);
    EXPECT_NE(ErrorLines(engine).find(c.error), std::string::npos) << ErrorLines(engine);
    EXPECT_NE(ErrorLines(engine).find((content.Root() / "bad.json").string()), std::string::npos);
  }
}

TEST(SceneFile, AllFaultsOfAFileAreReportedWithTheirLines) {
  const std::string text = R"({
  "name": "bad",
  "objects": [
    {"id": "a", "components": [
      {"type": "Tally", "fields": {
        "total": 2147483648,
        "label": "b"
      }}
    ]},
    {"id": "b", "components": [
      {"type": "Button", "fields": {"onClick": [
        {"show": "a"},
        {"call": "a/Tally.Add", "args": [1, 2]}
      ]}},
      {"type": "Nope"}
    ]}
  ]
})";
  std::vector<SceneError> errors;
  // No file is read: "bad.json" is just the name the faults are reported under.
  const SceneFile scene = SceneFile::FromText(text, "bad.json", Types(), errors);
  EXPECT_FALSE(scene.Valid());
  std::vector<std::string> lines;
  for (const SceneError& e : errors) lines.push_back(e.ToString());
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "bad.json:6: object 'a', component 'Tally', field 'total': 2147483648 is out of range for an int "
                "(-2147483648 to 2147483647)",
                "bad.json:7: object 'a', component 'Tally', field 'label': object 'b' has no TextLabel",
                "bad.json:13: object 'b', component 'Button', field 'onClick': action 1: Tally.Add(int) takes 1 "
                "argument (int), got 2",
                "bad.json:15: object 'b', component 'Nope': unknown component type",
            }));
}

// The excerpt begins at most 24 bytes before the given position. In the first case position 30
// gives a start at byte 6, the digit 6, and the text runs on to its end.
TEST(JsonText, SyntaxExcerptsAreShortAndShowEveryByteSafely) {
  struct Case {
    std::string name, text;
    std::size_t at;
    std::string excerpt;
  };
  const std::string spaces(30000, ' ');
  // Positions count bytes, not characters. A complete two-byte character is copied as it is, while
  // a lead byte without its continuation is written as an escape such as \xc3. A position past the
  // end still gives the text there is.
  const std::vector<Case> cases = {
      {"window before and after", "0123456789abcdefghijklmnopqrstuvwxyz0123456789", 30,
       "6789abcdefghijklmnopqrstuvwxyz0123456789"},
      {"controls escaped", "[1,\t2,\r\n\x01]", 4, "[1,\\t2,\\r\\n\\x01]"},
      {"quotes escaped", R"({"a\b": x})", 8, R"({\"a\\b\": x})"},
      {"whole UTF-8 kept", "[\"caf\xc3\xa9\", x]", 10, "[\\\"caf\xc3\xa9\\\", x]"},
      {"broken UTF-8 escaped", "[\"\xc3(\xff\", x]", 6, "[\\\"\\xc3(\\xff\\\", x]"},
      {"no half character at the start", std::string(23, 'a') + "\xc3\xa9" + "bc", 25, std::string(22, 'a') + "\xc3\xa9" "bc"},
      {"far into a long line", spaces + "}", 30000, std::string(24, ' ') + "}"},
      {"past the end", "[1,", 10, "[1,"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::Excerpt(c.text, c.at), c.excerpt) << c.name;

  // Lines and columns count from 1 and the blank line counts too. The letter b follows two spaces
  // and a quote on the fourth line, hence column 4.
  const std::string text = "{\n  \"a\": 1,\n\n  \"b\"";
  EXPECT_EQ(detail::PositionOf(text, 0).line, 1);
  EXPECT_EQ(detail::PositionOf(text, text.find('b')).line, 4);
  EXPECT_EQ(detail::PositionOf(text, text.find('b')).column, 4);
}

TEST(JsonText, KeysGivenTwiceAndDeepNestingAreFoundWithTheirLines) {
  std::string deep = "{\"objects\": [\n";
  for (int i = 0; i < 300; ++i) deep += "[";
  struct Case {
    std::string name, text, error;
  };
  const std::vector<Case> cases = {
      {"key twice", "{\"objects\": [\n {\"id\": \"a\",\n  \"id\": \"b\"}]}",
       "bad.json:3: JSON: key \"id\" appears twice in one object"},
      {"nested too deep", deep, "bad.json:2: JSON: nested more than 200 levels deep"},
      {"NUL byte", std::string("{\"objects\": []}\n\n  \0", 20), "bad.json:3: JSON: a NUL byte (column 3)"},
  };
  for (const Case& c : cases) {
    std::vector<SceneError> errors;
    EXPECT_FALSE(SceneFile::FromText(c.text, "bad.json", Types(), errors).Valid()) << c.name;
    // One fault is expected although the deeply nested text also never closes its brackets. Being
    // an ASSERT, it also guards the access to errors[0] below.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    // Compares just the beginning, leaving the rest of the message free.
    EXPECT_EQ(errors[0].ToString().substr(0, c.error.size()), c.error) << c.name;
  }
}

// Follows one scene through its life: load, click, delayed event, a target destroyed and a second
// load. The steps build on each other's totals, so their order matters.
TEST(SceneFile, AGoodSceneIsBuiltInFileOrderWiredAndPlayed) {
  Journal().clear();
  Content content;
  content.Write("build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/menu.json"}]})");
  // The order of the objects is deliberate: "tally" refers to the later "score", and "play" stands
  // before its parent "panel".
  content.Write("scenes/menu.json", R"({
  "name": "Menu",
  "objects": [
    {"id": "tally", "components": [{"type": "Tally", "fields": {"label": "score", "total": 10}}]},
    {"id": "play", "parent": "panel", "components": [
      {"type": "Button", "fields": {"onClick": [
        {"call": "tally/Tally.Add", "args": [5]},
        {"hide": "panel"},
        {"show": "shop"}
      ]}}
    ]},
    {"id": "panel", "name": "Main panel"},
    {"id": "score", "position": [1, 2, 3], "rotation": {"angle": 90, "axis": [0, 1, 0]}, "layer": 5,
     "components": [{"type": "TextLabel", "fields": {"text": "10"}}]},
    {"id": "shop", "shown": false},
    {"id": "timer", "components": [{"type": "DelayedEventList", "fields": {"entries": [
      {"delay": 0.5, "actions": [{"call": "tally/Tally.Add", "args": [1]}]}
    ]}}]},
    {"id": "last", "components": [{"type": "Tally", "enabled": false}]}
  ]
})");
  Engine engine;
  ASSERT_TRUE(LoadFirstScene(engine, content));
  ASSERT_EQ(engine.GetLog().ErrorCount(), 0u) << ErrorLines(engine);
  EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");

  // Fields were set before any creation step, references to later objects included;
  // a disabled component is created too.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"tally label=score total=10", "last label=- total=0"}));
  // "play" comes before "panel" in the file but after it here, because a child needs its parent
  // first; the others keep their places.
  std::vector<std::string> order;
  engine.ForEachObject([&](SceneObject& o) { order.push_back(o.id); });
  EXPECT_EQ(order, (std::vector<std::string>{"tally", "panel", "play", "score", "shop", "timer", "last"}))
      << "file order, a parent created before its child";

  SceneObject* panel = engine.FindById("panel");
  SceneObject* shop = engine.FindById("shop");
  SceneObject* score = engine.FindById("score");
  ASSERT_TRUE(panel && shop && score);
  EXPECT_EQ(panel->name, "Main panel");
  EXPECT_EQ(score->GetTransform().LocalPosition(), (Vec3{1, 2, 3}));
  EXPECT_LT(AngleBetween(score->GetTransform().LocalRotation(), Quat::AngleAxis(90, Vec3::Up())), 0.1f);
  EXPECT_EQ(score->layer, 5);
  EXPECT_FALSE(engine.FindById("last")->Get<Tally>()->IsEnabled());

  Button* play = engine.FindById("play")->Get<Button>();
  ASSERT_EQ(play->onClick.Size(), 3u);
  EXPECT_EQ(play->onClick.Description(0), "tally/Tally.Add(5)");
  EXPECT_FALSE(shop->IsShown());
  // The three actions take effect in this one click: the total goes from 10 to 15 and onto the
  // label, the panel is hidden and the shop shown.
  ASSERT_TRUE(play->Click());
  EXPECT_EQ(score->Get<TextLabel>()->text, "15");
  EXPECT_FALSE(panel->IsShown());
  EXPECT_FALSE(play->CanClick()) << "its parent is hidden now";
  EXPECT_TRUE(shop->IsShown());

  DelayedEventList* timer = engine.FindById("timer")->Get<DelayedEventList>();
  // Starts entry 0, whose delay is 0.5 seconds. Running 0.6 seconds takes the clock past it, and
  // the total goes from 15 to 16.
  timer->Fire(0);
  engine.RunSeconds(0.6);
  EXPECT_EQ(score->Get<TextLabel>()->text, "16");

  // The target goes; the wiring then does nothing but say so.
  engine.FindById("tally")->Destroy();
  // Runs a frame after Destroy before the timer is fired again, so the tally is gone when the
  // action comes due.
  engine.Frame();
  timer->Fire(0);
  engine.RunSeconds(0.6);
  EXPECT_EQ(score->Get<TextLabel>()->text, "16");
  EXPECT_TRUE(engine.GetLog().Contains("event action 'tally/Tally.Add(1)' skipped: its target is gone"));
  // The count was 0 after the load, so the skipped action accounts for the single error.
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);

  // Loaded again from the cached file: a fresh scene.
  Journal().clear();
  // The total is 10 again, not 16, and the panel is shown: the values come from the file and not
  // from the scene played before. Object pointers taken earlier in the test belong to the old
  // scene and aren't used from here on.
  engine.LoadScene(0);
  engine.Frame();
  EXPECT_EQ(Journal().front(), "tally label=score total=10");
  EXPECT_TRUE(engine.FindById("panel")->IsShown());
}

// The text itself is valid, so the refusal comes from Build being called directly. It returns
// false, logs the reason under the file's name and creates nothing.
TEST(SceneFile, BuildingOutsideASceneLoadIsRefused) {
  std::vector<SceneError> errors;
  const SceneFile scene = SceneFile::FromText(R"({"objects": [{"id": "a"}]})", "a.json", Types(), errors);
  ASSERT_TRUE(scene.Valid());
  Engine engine;
  EXPECT_FALSE(scene.Build(engine));
  EXPECT_EQ(CountObjects(engine), 0);
  EXPECT_NE(ErrorLines(engine).find("a.json: a scene file is built by a scene load"), std::string::npos);
}

TEST(SceneFile, ContentCheckReportsEveryFaultOfEveryScene) {
  Journal().clear();
  Content content;
  content.Write("build.json", R"({"scenes": [
    {"name": "Menu", "file": "menu.json"},
    {"name": "Gone", "file": "missing.json"},
    {"name": "Escape", "file": "../outside.json"},
    {"name": "Root", "file": "/etc/hosts"},
    {"name": "Broken", "file": "broken.json"},
    {"name": "Menu", "file": "menu.json"}
  ]})");
  // The first Tally points at its own object, whose TextLabel is listed after it, and is sound.
  // The second has valid JSON and fields, so only its CheckAuthoring can find the unset label.
  content.Write("menu.json", R"({"objects": [
    {"id": "ok", "components": [{"type": "Tally", "fields": {"label": "ok"}}, {"type": "TextLabel"}]},
    {"id": "unset", "components": [{"type": "Tally"}]}
  ]})");
  content.Write("broken.json",
                R"({"objects": [{"id": "a", "components": [{"type": "Tally", "fields": {"total": true}}]}]})");

  std::vector<std::string> faults;
  for (const SceneError& e : CheckContent(content.Root(), Types())) faults.push_back(e.ToString());
  const std::string list = (content.Root() / "build.json").string();
  const std::string menu = (content.Root() / "menu.json").string();
  const std::string broken = (content.Root() / "broken.json").string();
  // The build list's path and name faults come first, then the scenes in list order: menu, the
  // missing file, broken. The menu file is listed twice but its fault is reported once.
  EXPECT_EQ(faults, (std::vector<std::string>{
                        list + ":4: field 'file': scene 2: '../outside.json' must stay inside the content folder (no "
                               "absolute path, no \"..\")",
                        list + ":5: field 'file': scene 3: '/etc/hosts' must stay inside the content folder (no "
                               "absolute path, no \"..\")",
                        list + ":7: field 'name': scene 5: the scene name 'Menu' is used twice",
                        menu + ":3: object 'unset', component 'Tally': label is not set",
                        list + ":3: field 'file': scene 1 'Gone': the file '" +
                            (content.Root() / "missing.json").string() + "' does not exist",
                        broken + ":1: object 'a', component 'Tally', field 'total': expected int (a whole number), "
                                 "got true",
                    }));
  // Tally's OnCreate would have left a line here, so an empty journal shows that no Tally was
  // created, not even the sound one in the menu.
  EXPECT_TRUE(Journal().empty()) << "checking runs no component step";
}

}  // namespace
}  // namespace hm
