// Session-script lines about rigid bodies: what `look` shows of them and the
// position and velocity expectations.
#include <gtest/gtest.h>

#include "AllComponents.h"
#include "Session.h"
#include "SessionLine.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "physics/RigidBody.h"

namespace hollowmere {
namespace {

// Runs script lines against a small physics scene and checks their replies. Scene puts a crate
// with a rigid body on a floor that has only a collider, and Run passes a line to the session over
// the same engine. The test pushes the crate, lets time pass through a script line, then compares
// the body's position, read directly, with what look and the expectations say.
struct Scene {
  hm::Engine engine;
  Session session{engine, AllComponents()};
  hm::RigidBody* crate = nullptr;

  Scene() {
    hm::SceneObject& floor = engine.CreateObject("floor");
    floor.id = "floor";
    // A floor one unit thick centred at -0.5 has its top at 0, so a crate resting with its centre
    // at 0.5 stands on it.
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.Add<hm::Collider>().size = {20, 1, 20};
    hm::SceneObject& o = engine.CreateObject("crate");
    o.id = "crate";
    o.GetTransform().SetPosition({1, 0.5f, 2});
    o.Add<hm::Collider>();
    crate = &o.Add<hm::RigidBody>();
  }

  Session::Result Run(const std::string& line) { return RunLine(session, line); }
};

TEST(PhysicsSession, LookShowsBodiesAndExpectationsCheckThemWithinATolerance) {
  Scene s;
  s.crate->SetVelocity({3, 0, 0});
  s.Run("seconds 2");
  const hm::Vec3 p = s.crate->Position();
  ASSERT_GT(p.x, 1.5f);
  const std::string look = s.Run("look").output;
  EXPECT_NE(look.find("\n  crate: body at (" + hm::FormatFloat(p.x) + ", "), std::string::npos) << look;
  EXPECT_NE(look.find(" velocity ("), std::string::npos) << look;

  // Two rows miss the crate by 0.1 on purpose: a tolerance of 0.05 refuses that and 0.2 takes it.
  // Zero is allowed and asks for an exact match, as for the floor.
  struct Case {
    std::string line;
    bool ok;
    const char* message;
  } cases[] = {
      {"expect near crate " + std::to_string(p.x) + " 0.5 2 0.01", true, ""},
      {"expect near crate " + std::to_string(p.x + 0.1f) + " 0.5 2 0.05", false, "found ("},
      {"expect near crate " + std::to_string(p.x + 0.1f) + " 0.5 2 0.2", true, ""},
      {"expect near floor 0 -0.5 0 0", true, ""},
      {"expect near nobody 0 0 0 1", false, "nobody"},
      {"expect velocity crate 0 0 0 0.05", true, ""},  // friction has stopped it
      {"expect velocity crate 3 0 0 0.05", false, "found ("},
      {"expect velocity floor 0 0 0 1", false, "'floor' has no rigid body"},
  };
  for (const Case& c : cases) {
    const Session::Result r = s.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << c.line << "\n  " << r.message;
    // An empty message is found in any text, so passing rows are judged by ok alone.
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.line << "\n  " << r.message;
  }

  const std::string negative = ParseLine("expect near crate 0 0 0 -1", 1).Why();
  EXPECT_NE(negative.find("tolerance"), std::string::npos) << negative;
  EXPECT_FALSE(ParseLine("expect near crate 0 0 0", 1));
}

}  // namespace
}  // namespace hollowmere
