/*
 * Covers two stores that belong to an engine. Kits are installed under an interface type, replaced
 * by a later install, and fetched by that interface or, through InstalledKit, by their concrete
 * class; Scoped values are made on first use, one for each type and engine. Tests that misuse the
 * engine on purpose hold a ThrowingChecks, so a failed check arrives as an exception they can
 * expect.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ThrowingChecks.h"
#include "core/Engine.h"

namespace hm {
namespace {

struct AdsKit {
  virtual ~AdsKit() = default;
  virtual std::string Name() const = 0;
};
struct SimulatedAds : AdsKit {
  using Interface = AdsKit;
  explicit SimulatedAds(std::string n) : name(std::move(n)) {}
  std::string Name() const override { return name; }
  std::string name;
};
// The interface is its second base: the kit as installed is not at the object's address.
struct Counter {
  virtual ~Counter() = default;
  int shown = 0;
};
struct ScriptedAds : Counter, AdsKit {
  using Interface = AdsKit;
  std::string Name() const override { return "scripted " + std::to_string(shown); }
};

TEST(Kits, OnlyAnInstalledKitIsFoundAndATestMayReplaceIt) {
  test::ThrowingChecks checks;
  Engine engine;
  EXPECT_EQ(engine.FindKit<AdsKit>(), nullptr);
  EXPECT_THROW(engine.Kit<AdsKit>(), test::CheckThrown);  // nobody guesses one into being

  engine.InstallKit<AdsKit>(std::make_unique<SimulatedAds>("headless"));
  EXPECT_EQ(engine.Kit<AdsKit>().Name(), "headless");
  engine.InstallKit<AdsKit>(std::make_unique<SimulatedAds>("scripted"));
  EXPECT_EQ(engine.Kit<AdsKit>().Name(), "scripted");
  EXPECT_EQ(engine.FindKit<SimulatedAds>(), nullptr);  // found by the interface it was installed as

  // A null kit is refused before anything is replaced, so the earlier kit still answers.
  EXPECT_THROW(engine.InstallKit<AdsKit>(std::unique_ptr<SimulatedAds>()), test::CheckThrown);
  EXPECT_EQ(engine.Kit<AdsKit>().Name(), "scripted");
}

TEST(Kits, TheInstalledImplementationIsFoundAsWhatItIs) {
  test::ThrowingChecks checks;
  Engine engine;
  ScriptedAds& installed = engine.InstallKit<AdsKit>(std::make_unique<ScriptedAds>());
  installed.shown = 3;
  EXPECT_EQ(engine.Kit<AdsKit>().Name(), "scripted 3");
  // AdsKit is the second base, so getting back to the whole object needs a pointer adjustment;
  // comparing addresses proves it was made.
  EXPECT_EQ(&engine.InstalledKit<ScriptedAds>(), &installed);
  EXPECT_THROW(engine.InstalledKit<SimulatedAds>(), test::CheckThrown) << "another implementation is installed";
}

// Stands for a class-level value: counts how often one is made.
struct Pacing {
  static inline int made = 0;
  Pacing() { ++made; }
  int shown = 0;
};

TEST(EngineScoped, OneValuePerEngineMadeOnFirstUseAndFreshInTheNext) {
  // The counter is static and outlives every engine, so it is reset for the test to hold when
  // repeated in one process.
  Pacing::made = 0;
  {
    Engine engine;
    EXPECT_EQ(Pacing::made, 0);
    engine.Scoped<Pacing>().shown = 3;
    EXPECT_EQ(engine.Scoped<Pacing>().shown, 3);
    EXPECT_EQ(&engine.Scoped<Pacing>(), &engine.Scoped<Pacing>());
    EXPECT_EQ(Pacing::made, 1);
  }
  Engine next;
  EXPECT_EQ(next.Scoped<Pacing>().shown, 0);
  EXPECT_EQ(Pacing::made, 2);

  Engine* seen = nullptr;
  // The factory receives the engine that asked, so a value can be built from that engine's own
  // state.
  auto& label = next.Scoped<std::string>([&](Engine& e) {
    seen = &e;
    return std::make_unique<std::string>("made by its factory");
  });
  EXPECT_EQ(label, "made by its factory");
  EXPECT_EQ(seen, &next);
}

}  // namespace
}  // namespace hm
