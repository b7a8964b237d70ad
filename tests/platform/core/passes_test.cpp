#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.h"

namespace hm {
namespace {

int CountErrors(Engine& e) {
  int n = 0;
  for (const auto& line : e.GetLog().Lines()) n += line.level == LogLevel::Error;
  return n;
}

// Counts its every-frame and physics steps; throws from both when asked.
class Stepper : public Component {
 public:
  bool throws = false;
  int frames = 0, physics = 0;

 protected:
  void OnFrame() override {
    ++frames;
    if (throws) throw std::runtime_error("boom");
  }
  void OnPhysicsStep() override {
    ++physics;
    if (throws) throw std::runtime_error("bang");
  }
};

TEST(Passes, AThrowingStepIsLoggedOnceAndThePassGoesOn) {
  Engine e;
  e.SetTargetFrameRate(50);  // one physics step per frame at the default fixed step
  std::vector<Stepper*> s;
  for (const char* name : {"a", "b", "c", "d"}) s.push_back(&e.CreateObject(name).Add<Stepper>());
  s[1]->throws = true;
  e.Frame();
  for (Stepper* c : s) EXPECT_EQ(c->frames, 1) << c->Object().name;
  for (Stepper* c : s) EXPECT_EQ(c->physics, 1) << c->Object().name;
  ASSERT_EQ(CountErrors(e), 2);
  std::vector<std::string> errors;
  for (const auto& line : e.GetLog().Lines())
    if (line.level == LogLevel::Error) errors.push_back(line.text);
  EXPECT_EQ(errors, (std::vector<std::string>{"physics step of a component on 'b' failed: bang",
                                              "every-frame step of a component on 'b' failed: boom"}));
  // Two throwing in a row, and the last one throwing: still each once.
  s[2]->throws = s[3]->throws = true;
  e.Frame();
  for (Stepper* c : s) EXPECT_EQ(c->frames, 2) << c->Object().name;
  EXPECT_EQ(CountErrors(e), 2 + 6);
}

// Makes steppers from its first every-frame and physics steps, the first one disabled.
class Spawner : public Component {
 public:
  std::vector<Stepper*> fromFrame, fromPhysics;

 protected:
  void OnFrame() override { Spawn(fromFrame, 3); }
  void OnPhysicsStep() override { Spawn(fromPhysics, 2); }

 private:
  void Spawn(std::vector<Stepper*>& into, int count) {
    if (!into.empty()) return;
    for (int i = 0; i < count; ++i) into.push_back(&GetEngine().CreateObject("made").Add<Stepper>());
    into.front()->SetEnabled(false);
  }
};

TEST(Passes, ComponentsMadeDuringAPassJoinItFromTheirFirstFrame) {
  Engine e;
  e.SetTargetFrameRate(50);  // one physics step per frame at the default fixed step
  auto& spawner = e.CreateObject("spawner").Add<Spawner>();
  auto& before = e.CreateObject("before").Add<Stepper>();
  auto steps = [](const std::vector<Stepper*>& made) {
    std::vector<int> out;
    for (const Stepper* s : made) out.push_back(s->frames * 10 + s->physics);
    return out;
  };
  e.Frame();  // both passes make theirs, which get no step in it
  EXPECT_EQ(before.frames, 1);
  EXPECT_EQ(steps(spawner.fromPhysics), (std::vector<int>{0, 0}));
  EXPECT_EQ(steps(spawner.fromFrame), (std::vector<int>{0, 0, 0}));
  e.Frame();
  EXPECT_EQ(steps(spawner.fromPhysics), (std::vector<int>{0, 11}));
  EXPECT_EQ(steps(spawner.fromFrame), (std::vector<int>{0, 11, 11}));
  spawner.fromFrame.front()->SetEnabled(true);
  spawner.fromPhysics.front()->SetEnabled(true);
  e.Frame();
  EXPECT_EQ(steps(spawner.fromPhysics), (std::vector<int>{11, 22}));
  EXPECT_EQ(steps(spawner.fromFrame), (std::vector<int>{11, 22, 22}));
  EXPECT_EQ(before.frames, 3);
}

// Overrides in every way a component may declare them: each must still be called.
class PrivateOverride : public Component {
 public:
  int frames = 0, physics = 0, first = 0;

 private:
  void OnFrame() override { ++frames; }
  void OnPhysicsStep() override { ++physics; }
  void OnFirstFrame() override { ++first; }
};
class Middle : public Component {
 public:
  int frames = 0, physics = 0, first = 0;

 protected:
  void OnFrame() override { ++frames; }
  void OnPhysicsStep() override { ++physics; }
  void OnFirstFrame() override { ++first; }
};
class InheritsOverride : public Middle {};
class Sealed final : public Middle {};
class Overloaded : public Middle {
 public:
  using Middle::OnFrame;
  void OnFrame(int) {}
};

template <class T>
void ExpectEveryStep(const char* what) {
  Engine e;
  e.SetTargetFrameRate(50);
  auto& added = e.CreateObject("added").Add<T>();
  auto& attached = static_cast<T&>(e.CreateObject("attached").Attach(std::make_unique<T>()));
  e.RunFrames(3);
  for (T* c : {&added, &attached}) {
    EXPECT_EQ(c->first, 1) << what;
    EXPECT_EQ(c->frames, 3) << what;
    EXPECT_EQ(c->physics, 3) << what;
  }
}

TEST(Passes, EveryWayOfOverridingAStepTakesPartInItsPass) {
  ExpectEveryStep<PrivateOverride>("private");
  ExpectEveryStep<InheritsOverride>("inherited");
  ExpectEveryStep<Sealed>("final");
  ExpectEveryStep<Overloaded>("overloaded");
}

// Notes its first frame; may enable others from it.
class Starter : public Component {
 public:
  Starter(std::vector<std::string>& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  std::function<void()> then;

 protected:
  void OnFirstFrame() override {
    journal_.push_back(tag_ + "@" + std::to_string(GetEngine().FrameCount()));
    if (then) then();
  }

 private:
  std::vector<std::string>& journal_;
  std::string tag_;
};

TEST(Passes, TheFirstFramePassKeepsCreationOrderAsThingsChangeDuringIt) {
  Engine e;
  std::vector<std::string> journal;
  auto make = [&](const char* tag, bool enabled) -> Starter& {
    auto& s = e.CreateObject(tag).Add<Starter>(journal, tag);
    s.SetEnabled(enabled);
    return s;
  };
  Starter& early = make("early", false);
  Starter& flicker = make("flicker", true);
  Starter& b = make("b", true);
  Starter& late = make("late", false);
  Starter& gone = make("gone", true);
  // From b: an earlier one waits for the next frame, a later one starts in this one,
  // one started already is not started again, one made now waits a frame.
  b.then = [&] {
    early.SetEnabled(true);
    late.SetEnabled(true);
    flicker.SetEnabled(false);
    flicker.SetEnabled(true);
    gone.SetEnabled(false);
    e.CreateObject("made").Add<Starter>(journal, "made");
  };
  e.RunFrames(3);
  EXPECT_EQ(journal, (std::vector<std::string>{"flicker@1", "b@1", "late@1", "early@2", "made@2"}));
  gone.SetEnabled(true);
  e.Frame();
  EXPECT_EQ(journal.back(), "gone@4");
  // Destroyed before their first frame, among others that wait: those never start,
  // the rest start in creation order.
  Starter& maker = make("maker", true);
  maker.then = [&] {
    for (const char* tag : {"w0", "x1", "w2", "x3", "x4", "w5"}) {
      Starter& s = make(tag, true);
      if (tag[0] == 'x') s.Object().Destroy();
    }
  };
  journal.clear();
  e.RunFrames(2);
  EXPECT_EQ(journal, (std::vector<std::string>{"maker@5", "w0@6", "w2@6", "w5@6"}));
}

class Holder : public Component {
 public:
  std::vector<int> resumed;
  Sequence Hold(std::shared_ptr<int> /*held by the frame*/, int tag, double seconds) {
    co_await WaitSeconds{seconds};
    resumed.push_back(tag);
  }
  Sequence Finish(std::shared_ptr<int> /*held by the frame*/) { co_return; }
};

TEST(Passes, FinishedSequenceFramesAreFreedAtTheNextStartAndTheRestKeepTheirOrder) {
  Engine e;
  e.SetTargetFrameRate(10);
  auto& h = e.CreateObject("h").Add<Holder>();
  auto& other = e.CreateObject("other").Add<Holder>();
  auto waiting = std::make_shared<int>(0), finished = std::make_shared<int>(0);
  std::vector<SequenceHandle> handles;
  for (int i = 0; i < 40; ++i) {
    h.StartSequence(h.Finish(finished));
    handles.push_back(h.StartSequence(h.Hold(waiting, i, i < 20 ? 0.05 : 100)));
  }
  EXPECT_EQ(finished.use_count(), 1);  // each freed by the start after it
  EXPECT_EQ(waiting.use_count(), 41);
  e.Frame();
  e.Frame();
  ASSERT_EQ(h.resumed.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(h.resumed[static_cast<std::size_t>(i)], i);
  h.StartSequence(h.Finish(finished));  // frees the 20 ended and the last instant one
  EXPECT_EQ(waiting.use_count(), 21);
  EXPECT_EQ(finished.use_count(), 2);
  // Waiting for one of the moved ones still ends with it.
  std::vector<int> after;
  auto follow = [&](SequenceHandle other) -> Sequence {
    co_await WaitFor{other};
    after.push_back(1);
  };
  other.StartSequence(follow(handles[30]));
  e.Frame();
  EXPECT_TRUE(after.empty());
  h.Object().Destroy();
  e.Frame();
  e.Frame();
  EXPECT_EQ(after, std::vector<int>{1});
  EXPECT_EQ(waiting.use_count(), 1);
  EXPECT_EQ(finished.use_count(), 1);
  EXPECT_TRUE(handles[39].Finished());
}

}  // namespace
}  // namespace hm
