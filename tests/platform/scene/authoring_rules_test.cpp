// Rules a type declares beside its class: the faults they give, in the order declared with
// the type's own check among them, and wired-call rules keyed by the registered operation.
#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "ThrowingChecks.h"
#include "core/Engine.h"
#include "core/Rules.h"
#include "core/SceneObject.h"
#include "physics/RigidBody.h"
#include "runtime/PlatformComponents.h"
#include "scene/Register.h"

namespace hm {
namespace {

using nlohmann::json;

// Its operations have empty bodies because the tests judge the arguments of wired calls and don't
// run them.
class Gate : public Component {
 public:
  Ref<SceneObject> door;
  std::vector<Ref<SceneObject>> locks;
  std::vector<Ref<SceneObject>> keys;
  void Open(std::int32_t) {}
  void Lock(bool, std::int32_t) {}
  void Jam(std::int32_t) {}
  // Named by the rule on Jam below. It gets the argument as a 64-bit value although Jam takes 32
  // bits, and adds a fault or leaves the list alone.
  void CheckJam(std::int64_t value, std::vector<std::string>& faults) const {
    if (value == 7) faults.push_back("jam 7 sticks");
  }
  void CheckAuthoring(std::vector<std::string>& faults) const {
    if (locks.size() > 2) faults.push_back("more than two locks");
  }
};
// An operation must be listed here before a rule may name it. CheckJam is left out, so it serves
// the rules but can't be wired.
BOOST_DESCRIBE_STRUCT(Gate, (), (door, locks, keys, Open, Lock, Jam))

constexpr auto AuthoringRules(const Gate*) {
  using namespace rules;
  // The order here is the order of the faults: OwnCheck stands second, so CheckAuthoring speaks
  // after the door and before the entries of locks. The number after an operation is the
  // argument's place counted from 0, so the rule on Lock judges the integer and not the bool.
  return Declare(Set{&Gate::door}, OwnCheck{}, EntriesSet{&Gate::locks}, NotEmpty{&Gate::keys, "no way in"},
                 AtLeast(&Gate::Open, 0, 1, "gate {} does not exist"),
                 IndexInto{&Gate::Lock, 1, &Gate::locks, "lock {} is beyond locks ({})"},
                 ArgumentCheckedBy{&Gate::Jam, 0, &Gate::CheckJam});
}

// A rule naming an operation the description leaves out: the registry has no such operation.
class Stray : public Component {
 public:
  void Shown(std::int32_t) {}
  void Hidden(std::int32_t) {}
};
BOOST_DESCRIBE_STRUCT(Stray, (), (Shown))

constexpr auto AuthoringRules(const Stray*) { return rules::Declare(rules::AtLeast(&Stray::Hidden, 0, 0, "{}")); }

// The type and gate pointers lead into registry and engine, so they hold only while this object
// lives.
struct World {
  World() {
    RegisterPlatformComponents(registry);
    registry.Register<Gate>("Gate");
    type = registry.Find("Gate");
    gate = &engine.CreateObject("gate").Add<Gate>();
  }
  ComponentRegistry registry;
  Engine engine;
  const ComponentType* type;
  Gate* gate;
};

TEST(AuthoringRules, FaultsComeInTheOrderDeclaredWithTheTypesOwnCheckWhereItStands) {
  World w;
  SceneObject& lock = w.engine.CreateObject("lock");
  // Three entries trip the type's own check (more than 2), and the null in the middle gives the
  // fault for entry 1.
  w.gate->locks = {&lock, nullptr, &lock};
  EXPECT_EQ(w.type->CheckAuthoring(*w.gate),
            (std::vector<std::string>{"door is not set", "more than two locks", "locks entry 1 is not set",
                                      "keys is empty: no way in"}));
  w.gate->door = &lock;
  w.gate->locks = {&lock};
  w.gate->keys = {&lock};
  EXPECT_TRUE(w.type->CheckAuthoring(*w.gate).empty());
}

TEST(AuthoringRules, AWiredCallsArgumentIsJudgedByTheRuleOfItsRegisteredOperation) {
  World w;
  SceneObject& lock = w.engine.CreateObject("lock");
  // With two locks the valid indices are 0 and 1, so 2 is the first one refused; -1 is refused
  // with the same message.
  w.gate->locks = {&lock, &lock};
  const struct {
    const char* operation;
    json args;
    std::vector<std::string> faults;
  } cases[] = {
      {"Open", {0}, {"gate 0 does not exist"}},
      {"Open", {1}, {}},
      {"Lock", {true, 2}, {"lock 2 is beyond locks (2)"}},
      {"Lock", {true, -1}, {"lock -1 is beyond locks (2)"}},
      {"Lock", {true, 1}, {}},
      {"Jam", {7}, {"jam 7 sticks"}},
      {"Jam", {6}, {}},
      {"Opne", {0}, {}},  // no such operation: the wiring itself is refused elsewhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    // Makes sure the empty fault list for the misspelt name comes from a missing operation, while
    // the other names are really registered.
    ASSERT_EQ(w.type->FindOperation(c.operation) != nullptr, std::string(c.operation) != "Opne");
    EXPECT_EQ(w.type->CheckWiredCall(*w.gate, c.operation, c.args.get<std::vector<json>>()), c.faults);
  }

  // A platform type's rules, declared beside its class below the scene library.
  RigidBody& body = w.engine.CreateObject("crate").Add<RigidBody>();
  const ComponentType& bodies = *w.registry.Find("RigidBody");
  // The inner json is one argument, a vector of three numbers, and the mode is the second. Mode 3
  // is the highest allowed.
  EXPECT_TRUE(bodies.CheckWiredCall(body, "AddForceInMode", {json{0, 0, 0}, 3}).empty());
  EXPECT_EQ(bodies.CheckWiredCall(body, "AddTorqueInMode", {json{0, 0, 0}, 9}),
            (std::vector<std::string>{"force mode 9 is not 0 to 3"}));
}

TEST(AuthoringRules, ARuleOnAnOperationTheRegistryDoesNotHaveIsAFaultOfTheAssembly) {
  // Must exist before the registration below, whose failed check is expected to arrive as a
  // CheckThrown exception.
  test::ThrowingChecks checks;
  ComponentRegistry registry;
  EXPECT_THROW(registry.Register<Stray>("Stray"), test::CheckThrown);
}

}  // namespace
}  // namespace hm
