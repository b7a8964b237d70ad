/*
 * Drives components from JSON through the component registry: values are converted into fields and
 * read back, bad ones are refused with a reason, and operations are called with argument lists.
 * Apart from the last test, each builds a fresh World with a small scene and a registered Probe,
 * then works through the field and operation descriptions of its ComponentType. The lookup passed
 * along turns object ids into scene objects. A result with an empty Why() is a success; otherwise
 * the tests search its text for the expected reason.
 */
#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "ThrowingChecks.h"
#include "core/Engine.h"
#include "media/TextLabel.h"
#include "runtime/PlatformComponents.h"
#include "scene/Register.h"

namespace hm {
namespace {

using nlohmann::json;

// Used both as a single field and as a list element, so conversion has to nest from record to list
// to reference. The defaults show where JSON leaves a member out: {"pause": 3} reads back with
// marks as an empty list.
struct Waypoint {
  float pause = 1;
  std::vector<Ref<SceneObject>> marks;
};
// The refusal of a misspelt key is expected to list the members as "pause, marks", so adding or
// renaming one here also means changing that expected text.
BOOST_DESCRIBE_STRUCT(Waypoint, (), (pause, marks))

enum class Mode { Force, Impulse, VelocityChange };
// JSON gives an enumerator by name while Push logs its number, so both the names and their order
// are relied on.
BOOST_DESCRIBE_ENUM(Mode, Force, Impulse, VelocityChange)

// One field of every kind a scene can set, and operations over every argument kind.
class Probe : public Component {
 public:
  bool flag = false;
  std::int32_t count = 0;
  float ratio = 0;
  std::string title;
  Vec3 spot;
  Quat turn;
  Ref<SceneObject> target;
  Ref<Transform> anchor;
  Ref<TextLabel> label;
  AudioClip clip;
  AnimationClip motion;
  Sprite icon;
  LayerMask layers;
  Event onPoke;
  std::vector<std::int32_t> counts;
  std::vector<Ref<TextLabel>> labels;
  Waypoint waypoint;
  std::vector<Waypoint> route;
  Mode mode = Mode::Force;

  // Logs the number, not the name: the text "Impulse" has to arrive as the enumerator 1 to give
  // "push 1".
  void Push(Mode m) { calls.push_back("push " + std::to_string(static_cast<int>(m))); }
  // std::to_string prints a float with six decimals, so 0.5 is logged as 0.500000. The expected
  // strings depend on that.
  void Set(bool b, std::int32_t i, float f, const std::string& s) {
    calls.push_back(std::string(b ? "true" : "false") + " " + std::to_string(i) + " " + std::to_string(f) + " " + s);
  }
  // Takes a raw object pointer, a Ref and a raw component pointer, so one call covers three ways
  // to receive a reference. The pointers go into aimed, not calls, so a test can compare
  // addresses.
  void Aim(SceneObject* o, Ref<Transform> t, TextLabel* l) { aimed = {o, t.get(), l}; }
  void Sound(const AudioClip& c) { calls.push_back("sound " + c.name); }
  // The text has to come back in the failed result of the call, as "the operation failed: no
  // luck", instead of the exception passing through to the caller.
  void Fail() { throw std::runtime_error("no luck"); }

  // Adds to the list it is given and leaves earlier entries alone. Nothing is added when there is
  // no fault, so an empty list means the component is complete.
  void CheckAuthoring(std::vector<std::string>& faults) const {
    if (title.empty()) faults.push_back("title is empty");
  }

  // Grows by one entry for each Push, Set or Sound that really ran, which lets a test prove that a
  // refused call never reached the method.
  std::vector<std::string> calls;
  struct Aimed {
    SceneObject* object = nullptr;
    Transform* transform = nullptr;
    TextLabel* label = nullptr;
  } aimed;
};
// Data members and methods share this one list, from which the registry has its fields and
// operations. A method is listed by its bare name, so an overloaded one would need its signature
// spelled out for the macro to pick the right address.
BOOST_DESCRIBE_STRUCT(Probe, (),
                      (flag, count, ratio, title, spot, turn, target, anchor, label, clip, motion, icon, layers, onPoke,
                       counts, labels, waypoint, route, mode, Push, Set, Aim, Sound, Fail))

class LoudProbe : public Probe {};  // never registered

// The label counts of the scene decide the reference tests: a has one TextLabel, so its id alone
// names it; two has two, so its id alone is ambiguous; plain has none. The Probe sits on p.
struct World {
  World() {
    // This has to supply TextLabel, which the tests find by name. Registering that name again in
    // this constructor would run into the duplicate check that the last test covers.
    RegisterPlatformComponents(registry);
    registry.Register<Probe>("Probe");
    a = &Make("a");
    aLabel = &a->Add<TextLabel>();
    two = &Make("two");
    // The order of these two additions fixes the indices: {"object": "two", "index": 0} is first
    // and index 1 is second.
    first = &two->Add<TextLabel>();
    second = &two->Add<TextLabel>();
    plain = &Make("plain");
    SceneObject& p = Make("p");
    probe = &p.Add<Probe>();
    // Belongs to registry, which is why the test that moves the registry looks the type up again
    // in the new one.
    type = registry.Find("Probe");
  }
  // Sets the id field itself, so references in JSON find the object under exactly this text.
  SceneObject& Make(const std::string& id) {
    SceneObject& o = engine.CreateObject(id);
    o.id = id;
    return o;
  }
  // The name must be a field of Probe. It is added to the failure message so that a misspelt row
  // in a table is easy to find.
  const ComponentType::Field& Field(const std::string& name) const {
    const auto* f = type->FindField(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
  }

  ComponentRegistry registry;
  Engine engine;
  // Built from engine, so it has to be declared after it: members are constructed in the order of
  // declaration.
  EngineObjectLookup lookup{engine};
  SceneObject *a, *two, *plain;
  TextLabel *aLabel, *first, *second;
  Probe* probe;
  const ComponentType* type;
};

// The rows are set one after another on the same probe, so their order matters: the checks after
// the loop see the last row of each field. That is why count ends at the smallest int and label at
// the second label of two.
TEST(Registry, EveryFieldKindIsSetFromItsJsonFormAndReadBackTheSame) {
  World w;
  struct Case {
    const char* field;
    json value;
    json expected;  // what get gives back
  };
  // The two JSON forms differ where reading back normalises. A layer mask of 6 is binary 110, so
  // bits 1 and 2 are set and it reads as [1, 2]; an event reads as one text line per action. An
  // empty list is written json::array(), because plain braces would not make one.
  const std::vector<Case> cases = {
      {"flag", true, true},
      {"count", -7, -7},
      {"count", 2147483647, 2147483647},
      {"count", -2147483648LL, -2147483648LL},
      {"ratio", 0.25, 0.25},
      {"ratio", 3, 3.0},
      {"title", "hello", "hello"},
      {"spot", {1, 2.5, -3}, {1.0, 2.5, -3.0}},
      {"target", "a", "a"},
      {"target", nullptr, nullptr},
      {"anchor", "plain", "plain"},
      {"label", "a", "a"},
      {"label", {{"object", "two"}, {"index", 1}}, {{"object", "two"}, {"index", 1}}},
      {"clip", "boom", "boom"},
      {"clip", nullptr, nullptr},
      {"motion", "walk", "walk"},
      {"icon", "coin", "coin"},
      {"layers", {0, 3, 31}, {0, 3, 31}},
      {"layers", 6, {1, 2}},
      {"counts", {4, 5}, {4, 5}},
      {"labels", {"a", {{"object", "two"}, {"index", 0}}}, {"a", {{"object", "two"}, {"index", 0}}}},
      {"waypoint", {{"pause", 2}, {"marks", {"a", nullptr}}}, {{"pause", 2.0}, {"marks", {"a", nullptr}}}},
      {"route", json::array({{{"pause", 3}}}), json::array({{{"pause", 3.0}, {"marks", json::array()}}})},
      {"mode", "VelocityChange", "VelocityChange"},
      {"onPoke",
       json::array({{{"show", "a"}}, {{"call", "p/Probe.Set"}, {"args", {true, 2, 0.5, "x"}}}}),
       {"show a", "p/Probe.Set(true, 2, 0.5, \"x\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    const auto& f = w.Field(c.field);
    EXPECT_EQ(f.set(*w.probe, c.value, w.lookup).Why(), "");
    EXPECT_EQ(f.get(*w.probe), c.expected);
  }

  // The members themselves, not only their JSON echo.
  EXPECT_EQ(w.probe->mode, Mode::VelocityChange);
  // The digits 2147483648 do not fit an int before the minus is applied, hence the LL suffix.
  EXPECT_EQ(w.probe->count, -2147483648LL);
  EXPECT_EQ(w.probe->anchor.get(), &w.plain->GetTransform());
  EXPECT_EQ(w.probe->label.get(), w.second);
  EXPECT_EQ(w.probe->labels.at(0).get(), w.aLabel);
  EXPECT_EQ(w.probe->labels.at(1).get(), w.first);
  EXPECT_EQ(w.probe->layers.bits, 6u);
  EXPECT_EQ(w.probe->waypoint.marks.at(0).get(), w.a);
  EXPECT_EQ(w.probe->spot, (Vec3{1, 2.5f, -3}));

  // Kept out of the table because a rotation comes back with rounding and needs tolerances. The
  // axis [0, 2, 0] has length 2 and has to read back as a unit axis, with 1 in the middle.
  ASSERT_EQ(w.Field("turn").set(*w.probe, {{"angle", 90}, {"axis", {0, 2, 0}}}, w.lookup).Why(), "");
  EXPECT_LT(AngleBetween(w.probe->turn, Quat::AngleAxis(90, Vec3::Up())), 0.1f);
  const json turn = w.Field("turn").get(*w.probe);
  EXPECT_NEAR(turn["angle"].get<float>(), 90, 0.01);
  EXPECT_NEAR(turn["axis"][1].get<float>(), 1, 1e-4);

  // A reference reads empty once its target is gone, and get says so.
  ASSERT_EQ(w.Field("target").set(*w.probe, "plain", w.lookup).Why(), "");
  w.plain->Destroy();
  // A frame passes between Destroy and the read, so an empty reference is promised only from then
  // on.
  w.engine.Frame();
  EXPECT_EQ(w.Field("target").get(*w.probe), nullptr);
}

// Each row reads the field, offers the bad value to check and then to set, and reads the field
// again. The two JSON readings must be equal, so a list or record that fails halfway may not leave
// its first entries behind.
TEST(Registry, BadValuesAreRefusedWithAReasonAndLeaveTheFieldAsItWas) {
  World w;
  struct Case {
    const char* field;
    json value;
    const char* error;
  };
  // Several values sit one step past a limit: 2147483648 for an int, layer 32, and index 2 on an
  // object with two labels. Faults inside a list or record carry their path first, as in "entry 0:
  // pause: expected float". The ambiguous call names an operation TextLabel lacks, so the
  // component has to be settled before the operation is looked up.
  const std::vector<Case> cases = {
      {"count", 2147483648LL, "2147483648 is out of range for an int"},
      {"count", -2147483649LL, "out of range for an int"},
      {"count", 1.5, "expected int (a whole number), got 1.5"},
      {"count", "3", "expected int"},
      {"flag", 1, "expected bool"},
      {"ratio", 1e300, "out of range for a float"},
      {"ratio", "fast", "expected float"},
      {"title", 5, "expected text"},
      {"spot", {1, 2}, "expected a vector [x, y, z]"},
      {"spot", {1, 2, "z"}, "coordinate 2: expected a coordinate"},
      {"turn", {{"angle", 10}, {"axis", {0, 0, 0}}}, "the axis is zero"},
      {"turn", {1, 2, 3}, "expected a rotation {\"angle\": degrees, \"axis\": [x, y, z]}"},
      {"target", "nobody", "no object 'nobody' in the scene"},
      {"target", "", "an empty object id"},
      {"target", {{"object", "a"}}, "expected object (an object id, or null)"},
      {"label", "plain", "object 'plain' has no TextLabel"},
      {"label", "two", "ambiguous reference: object 'two' has 2 TextLabel"},
      {"label", {{"object", "two"}, {"index", 2}}, "index 2 is beyond them"},
      {"label", {{"object", "two"}, {"index", -1}}, "\"index\" is a whole number from 0"},
      {"clip", 3, "expected audio clip"},
      {"layers", {32}, "layer 0: a layer is a whole number from 0 to 31"},
      {"layers", -1, "not a 32-bit layer mask"},
      {"counts", {1, 2.5}, "entry 1: expected int"},
      {"labels", {"a", "nobody"}, "entry 1: no object 'nobody'"},
      {"waypoint", {{"pasue", 1}}, "pasue: unknown field of Waypoint (it has: pause, marks)"},
      {"route", {{{"pause", true}}}, "entry 0: pause: expected float"},
      {"mode", "Sideways", "\"Sideways\" is not a Mode (one of \"Force\", \"Impulse\", \"VelocityChange\")"},
      {"mode", 1, "expected Mode (one of \"Force\", \"Impulse\", \"VelocityChange\"), got 1"},
      {"onPoke", {{{"call", "p/Probe.Push"}, {"args", {"force"}}}}, "argument 0: \"force\" is not a Mode"},
      {"onPoke", {{{"call", "p/Probe.Nope"}}}, "Probe has no operation 'Nope'"},
      {"onPoke", {{{"call", "p/Probe"}}}, "is not of the form OBJECT/Type.Operation"},
      {"onPoke", {{{"call", "p/Nothing.Set"}}}, "unknown component type 'Nothing'"},
      {"onPoke", {{{"call", "two/TextLabel.Set"}}}, "ambiguous call"},
      {"onPoke", {{{"hide", "nobody"}}}, "action 0: hide: no object 'nobody'"},
      {"onPoke", {{{"hide", "a"}, {"show", "a"}}}, "more than one of call, show, hide"},
      {"onPoke",
       {{{"call", "p/Probe.Sound"}, {"args", {1}}}},
       "Probe.Sound(audio clip) argument 0: expected audio clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    const auto& f = w.Field(c.field);
    const json before = f.get(*w.probe);
    // check works without a component, so it has to find by itself whatever set would refuse. Only
    // a part of the reason is matched, as the full text may say more.
    EXPECT_NE(f.check(c.value, w.lookup).Why().find(c.error), std::string::npos) << f.check(c.value, w.lookup).Why();
    EXPECT_NE(f.set(*w.probe, c.value, w.lookup).Why().find(c.error), std::string::npos);
    EXPECT_EQ(f.get(*w.probe), before);
  }
}

TEST(Registry, EachKindCarriesItsTag) {
  World w;
  // target, anchor and label can each be written as a plain object id in JSON, yet carry three
  // different tags.
  const std::vector<std::pair<const char*, ValueTag>> fields = {
      {"flag", ValueTag::Bool},          {"count", ValueTag::Int},          {"ratio", ValueTag::Float},
      {"title", ValueTag::Text},         {"spot", ValueTag::Vector},        {"turn", ValueTag::Rotation},
      {"target", ValueTag::Object},      {"anchor", ValueTag::Transform},   {"label", ValueTag::Component},
      {"clip", ValueTag::AudioClip},     {"motion", ValueTag::AnimationClip}, {"icon", ValueTag::Sprite},
      {"layers", ValueTag::LayerMask},   {"onPoke", ValueTag::Event},       {"counts", ValueTag::List},
      {"waypoint", ValueTag::Record},    {"mode", ValueTag::Enum},
  };
  for (const auto& [name, tag] : fields) EXPECT_EQ(w.Field(name).kind.tag, tag) << name;
  const auto* push = w.type->FindOperation("Push");
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(push->Signature(), "Push(Mode)");
  ASSERT_EQ(push->parameters.size(), 1u);
  EXPECT_EQ(push->parameters[0].tag, ValueTag::Enum);
  EXPECT_EQ(push->call(*w.probe, {json("Impulse")}, w.lookup).Why(), "");
  EXPECT_EQ(w.probe->calls, (std::vector<std::string>{"push 1"}));
}

TEST(Registry, OperationsTakeEveryArgumentKindAndCheckTheList) {
  World w;
  const auto* set = w.type->FindOperation("Set");
  const auto* aim = w.type->FindOperation("Aim");
  const auto* sound = w.type->FindOperation("Sound");
  // The three pointers are used right below, so the test has to stop here if one is missing.
  ASSERT_TRUE(set && aim && sound);
  EXPECT_EQ(set->Signature(), "Set(bool, int, float, text)");
  EXPECT_EQ(aim->Signature(), "Aim(object, transform, component TextLabel)");

  EXPECT_EQ(set->call(*w.probe, {true, -3, 0.5, "go"}, w.lookup).Why(), "");
  EXPECT_EQ(sound->call(*w.probe, {"ding"}, w.lookup).Why(), "");
  EXPECT_EQ(w.probe->calls, (std::vector<std::string>{"true -3 0.500000 go", "sound ding"}));

  EXPECT_EQ(aim->call(*w.probe, {"a", "plain", {{"object", "two"}, {"index", 1}}}, w.lookup).Why(), "");
  EXPECT_EQ(w.probe->aimed.object, w.a);
  EXPECT_EQ(w.probe->aimed.transform, &w.plain->GetTransform());
  EXPECT_EQ(w.probe->aimed.label, w.second);
  // Null is a valid reference argument. The call before left aimed.object set, so finding it null
  // proves that this call ran and replaced it.
  EXPECT_EQ(aim->call(*w.probe, {nullptr, nullptr, nullptr}, w.lookup).Why(), "");
  EXPECT_EQ(w.probe->aimed.object, nullptr);

  struct Case {
    const char* operation;
    std::vector<json> args;
    const char* error;
  };
  // Argument numbers start at 0. The row with "yes" is wrong at both 0 and 3, and the reason has
  // to name the one at 0.
  const std::vector<Case> cases = {
      {"Set", {true, 1, 0.5}, "takes 4 arguments (bool, int, float, text), got 3"},
      {"Set", {true, 1.5, 0.5, "x"}, "argument 1: expected int"},
      {"Set", {"yes", 1, 0.5, 2}, "argument 0: expected bool"},
      {"Aim", {"ghost", nullptr, nullptr}, "argument 0: no object 'ghost'"},
      {"Aim", {nullptr, nullptr, "plain"}, "argument 2: object 'plain' has no TextLabel"},
      {"Fail", {}, "the operation failed: no luck"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    const auto* op = w.type->FindOperation(c.operation);
    ASSERT_NE(op, nullptr);
    const std::size_t callsBefore = w.probe->calls.size();
    // The call inside the message runs only when the expectation fails, so a passing row makes a
    // single call.
    EXPECT_NE(op->call(*w.probe, c.args, w.lookup).Why().find(c.error), std::string::npos)
        << op->call(*w.probe, c.args, w.lookup).Why();
    EXPECT_EQ(w.probe->calls.size(), callsBefore);
  }
  // A component of another type is refused, not cast.
  EXPECT_NE(set->call(*w.aLabel, {true, 1, 0.5, "x"}, w.lookup).Why().find("not a Probe"), std::string::npos);
}

TEST(Registry, FieldsAndOperationsReachComponentsOfTheirTypeAndItsSubclassesOnly) {
  World w;
  // Only an event field gives its event, and it is the component's own.
  for (const auto& f : w.type->Fields()) EXPECT_EQ(static_cast<bool>(f.event), f.name == "onPoke") << f.name;
  EXPECT_EQ(w.Field("onPoke").event(*w.probe), &w.probe->onPoke);
  // Another type's component is refused, reads as null and has no event.
  EXPECT_EQ(w.Field("count").set(*w.aLabel, 3, w.lookup).Why(), "the component is not a Probe");
  EXPECT_EQ(w.Field("count").get(*w.aLabel), nullptr);
  EXPECT_EQ(w.Field("onPoke").event(*w.aLabel), nullptr);
  // An unregistered subclass is one of the type.
  LoudProbe& loud = w.plain->Add<LoudProbe>();
  EXPECT_EQ(w.Field("count").set(loud, 3, w.lookup).Why(), "");
  EXPECT_EQ(w.Field("count").get(loud), 3);
  EXPECT_EQ(w.Field("onPoke").event(loud), &loud.onPoke);
  // Arguments bound once serve every call of the bound operation.
  const Result<ComponentType::Operation::Bound> bound =
      w.type->FindOperation("Set")->bind({false, 7, 2, "again"}, w.lookup);
  // The Result may be opened only after this check, hence the ASSERT.
  ASSERT_EQ(bound.Why(), "");
  (*bound)(*w.probe);
  (*bound)(loud);
  // The 2 was given as a whole number and is logged as 2.000000, because it reached the method as
  // the float its parameter takes.
  const std::string made = "false 7 2.000000 again";
  EXPECT_EQ(w.probe->calls, std::vector<std::string>{made});
  EXPECT_EQ(loud.calls, std::vector<std::string>{made});
}

TEST(Registry, TypesAreFoundByTheComponentAndDeclareTheirAuthoringFaults) {
  World w;
  LoudProbe& loud = w.a->Add<LoudProbe>();
  EXPECT_EQ(w.registry.TypeOf(*w.probe), w.type);
  EXPECT_EQ(w.registry.TypeOf(loud), w.type) << "an unregistered subclass is its nearest registered type";
  EXPECT_EQ(w.registry.TypeOf(*w.aLabel), w.registry.Find("TextLabel"));
  EXPECT_FALSE(w.type->Is(*w.aLabel));

  EXPECT_EQ(w.type->CheckAuthoring(*w.probe), (std::vector<std::string>{"title is empty"}));
  w.probe->title = "named";
  EXPECT_TRUE(w.type->CheckAuthoring(*w.probe).empty());
  EXPECT_TRUE(w.registry.Find("TextLabel")->CheckAuthoring(*w.aLabel).empty());

  // Moving the registry keeps event fields working: they resolve types through it.
  ComponentRegistry moved(std::move(w.registry));
  // Found anew in moved, since w.registry has been moved from and should not be asked any more.
  const auto* onPoke = moved.Find("Probe")->FindField("onPoke");
  ASSERT_NE(onPoke, nullptr);
  // Getting as far as the missing operation proves that the type name TextLabel was resolved after
  // the move. The [0] picks the label by index.
  EXPECT_EQ(onPoke->set(*w.probe, {{{"call", "a/TextLabel[0].Nope"}}}, w.lookup).Why(),
            "action 0: call: TextLabel has no operation 'Nope' (it has: none)");
  EXPECT_EQ(onPoke->set(*w.probe, {{{"call", "p/Probe.Sound"}, {"args", {"ok"}}}}, w.lookup).Why(), "");
  // Setting the field only stores the action; Sound runs here, on Invoke.
  w.probe->onPoke.Invoke();
  EXPECT_EQ(w.probe->calls.back(), "sound ok");
}

TEST(Registry, ATypeNameRegisteredTwiceIsAFaultOfTheAssembly) {
  // Has to be in place before the second Register: it makes the failed check arrive as
  // CheckThrown, which EXPECT_THROW can catch.
  test::ThrowingChecks checks;
  ComponentRegistry registry;
  registry.Register<TextLabel>("TextLabel");
  EXPECT_THROW(registry.Register<TextLabel>("TextLabel"), test::CheckThrown);
}

}  // namespace
}  // namespace hm
