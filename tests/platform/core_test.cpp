/*
 * Drives the engine core through its public calls and checks what can be seen from outside: the
 * order of lifecycle steps, world and local poses, and game time against real time. In the
 * lifecycle tests, Recorder components append "tag:step" lines to a journal that the test owns,
 * and the expectations compare the whole journal, its last line or a count of lines. Time moves
 * only when a test calls Frame, RunFrames or RunSeconds, so work that the engine defers, such as a
 * scene load or a destruction, shows only after the next of these calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"

namespace hm {
namespace {

// Writes each lifecycle step it receives into a shared journal.
class Recorder : public Component {
 public:
  // The journal is kept by reference, so recorders on different objects write to one vector and
  // their relative order can be compared.
  Recorder(std::vector<std::string>& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  int frames = 0;

 protected:
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }
  void OnFirstFrame() override { Note("first"); }
  // Frames are counted instead of journalled, so the exact journal comparisons need no line for
  // each frame.
  void OnFrame() override { ++frames; }
  void OnPhysicsStep() override {}
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const char* step) { journal_.push_back(tag_ + ":" + step); }
  std::vector<std::string>& journal_;
  std::string tag_;
};

using Journal = std::vector<std::string>;

TEST(Lifecycle, SceneLoadCreatesInFileOrderThenStartsOnTheFirstFrame) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  engine.SetBuildList({{"one", [&](Engine& e) {
                          SceneObject& a = e.CreateObject("a");
                          a.Add<Recorder>(j, "a1");
                          a.Add<Recorder>(j, "a2");
                          SceneObject& b = e.CreateObject("b", &a);
                          b.Add<Recorder>(j, "b1");
                          SceneObject& hidden = e.CreateObject("hidden");
                          // Hidden before its component is added, so h1 has no steps during the
                          // load and leaves no line until Show.
                          hidden.Hide();
                          hidden.Add<Recorder>(j, "h1");
                          j.push_back("built");  // nothing may run before the scene is complete
                          return true;
                        }}});
  engine.LoadScene(0);
  EXPECT_TRUE(j.empty()) << "a load happens at the start of the next frame";
  engine.Frame();
  // Create and enable run as a pair for one component before the next one starts; the first-frame
  // steps follow as a second pass over all three.
  EXPECT_EQ(j, (Journal{"built", "a1:create", "a1:enable", "a2:create", "a2:enable", "b1:create", "b1:enable",
                        "a1:first", "a2:first", "b1:first"}));
  EXPECT_EQ(engine.ActiveSceneIndex(), 0);

  j.clear();
  SceneObject* hidden = nullptr;
  engine.ForEachObject([&](SceneObject& o) {
    if (o.name == "hidden") hidden = &o;
  });
  ASSERT_NE(hidden, nullptr);
  hidden->Show();
  EXPECT_EQ(j, (Journal{"h1:create", "h1:enable"})) << "showing runs the steps at once";
  engine.Frame();
  EXPECT_EQ(j, (Journal{"h1:create", "h1:enable", "h1:first"}));
}

TEST(Lifecycle, HidingAParentDisablesTheSubtreeAndStopsItsFrames) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  SceneObject& parent = engine.CreateObject("parent");
  SceneObject& child = engine.CreateObject("child", &parent);
  Recorder& r = child.Add<Recorder>(j, "c");
  engine.Frame();
  EXPECT_EQ(r.frames, 1);
  parent.Hide();
  // IsActive takes the ancestors into account, while IsShown reports only the object's own flag,
  // which hiding the parent leaves alone.
  EXPECT_FALSE(child.IsActive());
  EXPECT_TRUE(child.IsShown());
  EXPECT_EQ(j.back(), "c:disable");
  engine.RunFrames(3);
  EXPECT_EQ(r.frames, 1);
  r.SetEnabled(false);
  parent.Show();
  EXPECT_EQ(j.back(), "c:disable") << "a disabled component is not enabled by showing its object";
  // The parent is shown again by now, so the component's own switch was all that held it back and
  // the enable step runs inside this call.
  r.SetEnabled(true);
  EXPECT_EQ(j.back(), "c:enable");
  engine.Frame();
  EXPECT_EQ(r.frames, 2);
}

TEST(Lifecycle, DestroyHappensAtTheEndOfTheFrameAndEmptiesReferences) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  SceneObject& o = engine.CreateObject("o");
  SceneObject& child = engine.CreateObject("child", &o);
  // Only the parent is destroyed below; this reference sits on the child's component to show that
  // destruction reaches the whole subtree.
  Ref<Recorder> rec = &child.Add<Recorder>(j, "c");
  Ref<SceneObject> ref = &o;
  engine.Frame();
  o.Destroy();
  EXPECT_TRUE(ref) << "still there until the frame ends";
  EXPECT_TRUE(rec);
  engine.Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(rec);
  EXPECT_EQ(rec.get(), nullptr);
  EXPECT_EQ(j.back(), "c:destroy");
  EXPECT_EQ(engine.FindFirst<Recorder>(), nullptr);
}

TEST(Lifecycle, LoadingASceneDestroysAllButKeptObjects) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  // Both scenes share this builder, so each successful load makes exactly one object named
  // "plain".
  auto build = [&](Engine& e) {
    e.CreateObject("plain").Add<Recorder>(j, "plain");
    return true;
  };
  engine.SetBuildList({{"a", build}, {"b", build}});
  SceneObject& kept = engine.CreateObject("kept");
  kept.Add<Recorder>(j, "kept");
  kept.KeepAcrossLoads();
  Ref<SceneObject> keptRef = &kept;
  engine.LoadScene(0);
  engine.Frame();
  Ref<Recorder> first = engine.FindFirst<Recorder>();
  engine.LoadScene(1);
  engine.Frame();
  engine.LoadScene(7);  // not in the build list: logged, scene stays
  engine.Frame();
  EXPECT_TRUE(keptRef);
  EXPECT_EQ(engine.ActiveSceneIndex(), 1);
  EXPECT_TRUE(engine.GetLog().Contains("no scene with build index 7 in the build list"));
  int plain = 0;
  engine.ForEachObject([&](SceneObject& o) { plain += o.name == "plain"; });
  EXPECT_EQ(plain, 1);
  // The second load destroyed the first "plain"; the second one still lives, because the refused
  // load of index 7 left its scene in place.
  EXPECT_EQ(std::count(j.begin(), j.end(), "plain:destroy"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "kept:destroy"), 0);
}

TEST(Transform, ReparentingKeepsTheWorldPose) {
  Engine engine;
  SceneObject& a = engine.CreateObject("a");
  SceneObject& b = engine.CreateObject("b");
  a.GetTransform().SetPosition({1, 2, 3});
  a.GetTransform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));
  b.GetTransform().SetPosition({4, 0, 0});
  ASSERT_TRUE(b.GetTransform().SetParent(&a.GetTransform()));
  EXPECT_EQ(b.Parent(), &a);
  const Vec3 p = b.GetTransform().Position();
  EXPECT_NEAR(p.x, 4, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // The world offset (3, -2, -3) seen from a parent turned 90 degrees about up.
  const Vec3 local = b.GetTransform().LocalPosition();
  // The parent's turn takes forward to right, so undoing it takes x to z and z to -x: (3, -2, -3)
  // becomes (3, -2, 3).
  EXPECT_NEAR(local.x, 3, 1e-5);
  EXPECT_NEAR(local.z, 3, 1e-5);
  EXPECT_FALSE(a.GetTransform().SetParent(&b.GetTransform())) << "a cycle is refused";
  // With the parent at the origin, the child's world position is its local (3, -2, 3) turned by 90
  // degrees, which is (3, -2, -3).
  a.GetTransform().SetPosition({0, 0, 0});
  EXPECT_NEAR(b.GetTransform().Position().x, 3, 1e-5) << "children follow their parent";
}

TEST(Math, AngleAxisRoundTrips) {
  struct Case {
    float degrees;
    Vec3 axis;
  };
  // Two of the axes are not of unit length, so the result is compared with the normalised axis.
  // The angles stay below 180, where an axis and its opposite describe the same rotation.
  for (Case c : {Case{90, {0, 1, 0}}, Case{45, {1, 1, 0}}, Case{179, {0, 0, 1}}, Case{10, {0, 0, -2}}}) {
    float deg;
    Vec3 axis;
    Quat::AngleAxis(c.degrees, c.axis).ToAngleAxis(deg, axis);
    const Vec3 n = c.axis.Normalized();
    EXPECT_NEAR(deg, c.degrees, 1e-3);
    EXPECT_NEAR(Dot(axis, n), 1, 1e-5);
  }
  const Vec3 v = Quat::AngleAxis(90, Vec3::Up()) * Vec3::Forward();
  EXPECT_NEAR(v.x, 1, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
  EXPECT_NEAR(AngleBetween(Quat::AngleAxis(30, Vec3::Up()), Quat::AngleAxis(-30, Vec3::Up())), 60, 1e-3);
}

TEST(Time, TimeScaleScalesGameTimeOnlyAndPhysicsFollowsIt) {
  Engine engine;
  engine.SetTargetFrameRate(50);  // one physics step per frame at scale 1
  int steps = 0;
  engine.AddPhysicsIntegrator([&](double) { ++steps; });
  engine.RunSeconds(1);
  EXPECT_NEAR(engine.GameTime(), 1, 1e-9);
  EXPECT_EQ(steps, 50);
  // At scale 0 real time still advances by the second that is run, while game time and the physics
  // steps stand still.
  engine.SetTimeScale(0);
  engine.RunSeconds(1);
  EXPECT_NEAR(engine.GameTime(), 1, 1e-9);
  EXPECT_NEAR(engine.RealTime(), 2, 1e-9);
  EXPECT_EQ(steps, 50);
  engine.SetTimeScale(2);
  // Each frame is 0.02 s of real time and so 0.04 s of game time; five give 0.2 s, which is 10
  // physics steps on top of the 50.
  engine.RunFrames(5);
  EXPECT_NEAR(engine.FrameTime(), 0.04, 1e-9);
  EXPECT_EQ(steps, 60);
  engine.SetTimeScale(-1);
  EXPECT_EQ(engine.TimeScale(), 2) << "a negative scale is refused";
}

}  // namespace
}  // namespace hm
