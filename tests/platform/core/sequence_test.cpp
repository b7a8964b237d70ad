/*
 * Pins down when the steps of a coroutine sequence run. A component's method returns a sequence,
 * StartSequence runs it to its first wait and gives back a handle, and later calls of Frame resume
 * it once the wait is over. The steps write into a list of notes, so comparing that list checks
 * both order and timing. The last test covers sequences started while their component is being
 * taken down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"

namespace hm {
namespace {

// Each sequence notes the frame at which each of its steps runs.
class Runner : public Component {
 public:
  std::vector<std::string> notes;

  // The tag is taken by value so that it is kept in the coroutine's own frame; a reference to the
  // caller's temporary string would dangle after the first wait.
  Sequence GameWait(std::string tag, double seconds) {
    Note(tag + " start");
    co_await WaitSeconds{seconds};
    Note(tag + " end");
  }
  Sequence RealWait(std::string tag, double seconds) {
    Note(tag + " start");
    co_await WaitRealSeconds{seconds};
    Note(tag + " end");
  }
  Sequence Follow(std::string tag, SequenceHandle other) {
    co_await WaitFor{other};
    Note(tag + " after");
  }
  Sequence Instant(std::string tag) {
    Note(tag);
    co_return;
  }
  // StartSequence runs the inner one up to its wait, so its start is noted before this one
  // suspends; with 0.2 s both then end in frame 2.
  Sequence StartAndFollow(std::string tag, double seconds) {
    const SequenceHandle inner = StartSequence(GameWait(tag, seconds));
    co_await WaitFor{inner};
    Note(tag + " followed");
  }
  Sequence Repeat(int times) {
    for (int i = 0; i < times; ++i) {
      co_await WaitSeconds{0};
      Note("tick");
    }
  }

 private:
  // FrameCount is 0 until the first call of Frame, so what runs inside StartSequence before that
  // is marked @0.
  void Note(const std::string& what) { notes.push_back(what + "@" + std::to_string(GetEngine().FrameCount())); }
};

struct Fixture : ::testing::Test {
  Engine engine;
  // Must stay declared after the engine: members are initialized in that order, and this one is
  // made from it.
  Runner& runner = engine.CreateObject("runner").Add<Runner>();
  void SetUp() override { engine.SetTargetFrameRate(10); }  // 0.1 s frames
};

TEST_F(Fixture, FirstStepRunsAtOnceAndAZeroWaitEndsOnTheNextFrame) {
  runner.StartSequence(runner.GameWait("zero", 0));
  EXPECT_EQ(runner.notes, (std::vector<std::string>{"zero start@0"}));
  engine.Frame();
  EXPECT_EQ(runner.notes.back(), "zero end@1");

  // A zero wait made inside the frame's sequence step still waits for the next frame.
  runner.StartSequence(runner.Repeat(3));
  engine.RunFrames(3);
  EXPECT_EQ(runner.notes, (std::vector<std::string>{"zero start@0", "zero end@1", "tick@2", "tick@3", "tick@4"}));
}

TEST_F(Fixture, GameWaitsFollowTheTimeScaleAndRealWaitsDoNot) {
  struct Case {
    float scale;
    const char* gameEnd;  // frame at which a 0.5 s game-time wait ends
    const char* realEnd;  // frame at which a 0.5 s real-time wait ends
  };
  // Frames last 0.1 s of real time. At scale 2 each adds 0.2 s of game time, so 0.5 s is first
  // passed at 0.6 s, in frame 3; at scale 0 game time stands still, and that wait must not end
  // within the 20 frames run.
  for (Case c : {Case{1, "g end@5", "r end@5"}, Case{2, "g end@3", "r end@5"}, Case{0, nullptr, "r end@5"}}) {
    SCOPED_TRACE(c.scale);
    Engine e;
    e.SetTargetFrameRate(10);
    Runner& r = e.CreateObject("r").Add<Runner>();
    e.SetTimeScale(c.scale);
    r.StartSequence(r.GameWait("g", 0.5));
    r.StartSequence(r.RealWait("r", 0.5));
    e.RunFrames(20);
    auto has = [&](const char* n) { return std::find(r.notes.begin(), r.notes.end(), n) != r.notes.end(); };
    EXPECT_TRUE(has(c.realEnd));
    if (c.gameEnd) EXPECT_TRUE(has(c.gameEnd)) << ::testing::PrintToString(r.notes);
    else EXPECT_EQ(std::count_if(r.notes.begin(), r.notes.end(), [](auto& n) { return n.starts_with("g end"); }), 0);
  }
}

TEST_F(Fixture, ManyPendingSequencesEndInTheOrderOfTheirWaits) {
  runner.StartSequence(runner.GameWait("c", 0.3));
  runner.StartSequence(runner.GameWait("a", 0.1));
  SequenceHandle b = runner.StartSequence(runner.GameWait("b", 0.2));
  // Resumes in the very frame that ends b, not one later: b is due at 0.2 s, which is frame 2 for
  // both.
  runner.StartSequence(runner.Follow("f", b));
  EXPECT_FALSE(b.Finished());
  engine.RunFrames(3);
  EXPECT_TRUE(b.Finished());
  EXPECT_EQ(runner.notes, (std::vector<std::string>{"c start@0", "a start@0", "b start@0", "a end@1", "b end@2",
                                                    "f after@2", "c end@3"}));
}

TEST_F(Fixture, ADestroyedRunnerNeverResumes) {
  SceneObject& o = engine.CreateObject("doomed");
  Runner& r = o.Add<Runner>();
  SequenceHandle h = r.StartSequence(r.GameWait("g", 0.2));
  runner.StartSequence(runner.Follow("f", h));  // on a component that stays
  engine.Frame();
  // Copied now, since r refers to a component that is gone after the next frame.
  const std::vector<std::string> before = r.notes;
  o.Destroy();
  engine.Frame();  // removed at the end of this frame, before its wait would end
  engine.RunFrames(5);
  EXPECT_TRUE(h.Finished());
  EXPECT_EQ(before, (std::vector<std::string>{"g start@0"}));
  EXPECT_EQ(runner.notes, (std::vector<std::string>{"f after@2"})) << "a wait for it ends when it goes";
  EXPECT_EQ(engine.GetLog().ErrorCount(), 0u);
}

TEST_F(Fixture, AWaitForAnEndedSequenceGoesOnAtOnceAndOneItStartsIsAwaited) {
  const SequenceHandle done = runner.StartSequence(runner.Instant("instant"));
  ASSERT_TRUE(done.Finished());
  runner.StartSequence(runner.Follow("finished", done));
  // A default-made handle counts as ended, so this note needs no frame either.
  runner.StartSequence(runner.Follow("empty", SequenceHandle{}));
  runner.StartSequence(runner.StartAndFollow("inner", 0.2));
  EXPECT_EQ(runner.notes,
            (std::vector<std::string>{"instant@0", "finished after@0", "empty after@0", "inner start@0"}));
  engine.RunFrames(3);
  EXPECT_EQ(runner.notes, (std::vector<std::string>{"instant@0", "finished after@0", "empty after@0",
                                                    "inner start@0", "inner end@2", "inner followed@2"}));
}

// Starts a sequence from its disable and destroy steps, on itself and on `other`.
class Leaver : public Component {
 public:
  Leaver(std::vector<std::string>& notes, std::string tag, Leaver* other)
      : notes_(notes), tag_(std::move(tag)), other_(other) {}

  Sequence Wait(std::string what) {
    notes_.push_back(what + " start");
    co_await WaitSeconds{0};
    notes_.push_back(what + " end");
  }

 protected:
  void OnDisable() override { StartSequence(Wait(tag_ + " disable")); }
  void OnDestroy() override {
    StartSequence(Wait(tag_ + " destroy"));
    // Here both the coroutine's object and its owner are the other component, so it can resume
    // after this one is gone; the sequences this one starts on itself stop at their first wait.
    if (Leaver* o = other_.get()) o->StartSequence(o->Wait(tag_ + " on " + o->tag_));
  }

 private:
  std::vector<std::string>& notes_;
  std::string tag_;
  Ref<Leaver> other_;
};

TEST(SequenceEnds, OnlySequencesOfComponentsThatStayGoOnAfterTheirStarterGoes) {
  std::vector<std::string> notes;  // outlives the engine
  {
    Engine engine;
    SceneObject& kept = engine.CreateObject("kept");
    kept.KeepAcrossLoads();
    Leaver& stays = kept.Add<Leaver>(notes, "kept", nullptr);
    engine.SetBuildList({{"a", [&](Engine& e) {
                            e.CreateObject("o").Add<Leaver>(notes, "scene", &stays);
                            return true;
                          }},
                         {"b", [](Engine&) { return true; }}});
    engine.LoadScene(0);
    engine.Frame();
    engine.LoadScene(1);
    engine.RunFrames(2);
    EXPECT_EQ(notes, (std::vector<std::string>{"scene disable start", "scene destroy start", "scene on kept start",
                                               "scene on kept end"}));
    notes.clear();
  }
  // The kept component was given no other one, so just its own two starts are noted; clearing the
  // list above removed what the loads wrote.
  EXPECT_EQ(notes, (std::vector<std::string>{"kept disable start", "kept destroy start"}))
      << "at the engine's end no sequence resumes";
}

}  // namespace
}  // namespace hm
