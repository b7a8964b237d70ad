// Where components live: a scene's components share memory of their own, which must
// stay right for components of every size and alignment, outlive the scene for those
// kept across loads, and hide nothing from the address sanitizer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/Engine.h"

namespace hm {
namespace {

// Fills its payload with one byte and says whether it is still all that byte.
template <std::size_t Bytes, std::size_t Align = alignof(Component)>
class alignas(Align) Payload : public Component {
 public:
  Payload(int& alive, unsigned char fill) : alive_(alive) {
    ++alive_;
    std::memset(bytes, fill, Bytes);
  }
  ~Payload() override { --alive_; }
  bool Holds(unsigned char fill) const {
    for (unsigned char b : bytes)
      if (b != fill) return false;
    return reinterpret_cast<std::uintptr_t>(this) % Align == 0;
  }
  unsigned char bytes[Bytes];

 private:
  int& alive_;
};

// One of each kind: small, of sizes side by side, one that the default alignment of
// new must suit, one beyond what the scene's memory takes, one of extended alignment; each filled with a byte of its own, so that one
// overlapping another shows.
struct Made {
  std::vector<std::function<bool()>> intact;
  template <class T>
  void Add(SceneObject& o, int& alive) {
    static unsigned char next = 0;
    const unsigned char fill = ++next;
    intact.push_back([&c = o.Add<T>(alive, fill), fill] { return c.Holds(fill); });
  }
  void On(SceneObject& o, int& alive) {
    Add<Payload<3>>(o, alive);
    Add<Payload<8, 16>>(o, alive);
    Add<Payload<40>>(o, alive);
    Add<Payload<200>>(o, alive);
    Add<Payload<5000>>(o, alive);
    Add<Payload<24, 64>>(o, alive);
  }
  bool AllIntact() const {
    for (const auto& i : intact)
      if (!i()) return false;
    return true;
  }
};

TEST(ComponentMemory, ComponentsOfEverySizeLiveAsLongAsTheirObjectsWhereverTheObjectsGo) {
  int alive = 0;
  {
    Engine e;
    Made early, kept;
    early.On(e.CreateObject("early"), alive);  // in the scene before the first load
    SceneObject& keeper = e.CreateObject("keeper");
    kept.On(keeper, alive);
    keeper.KeepAcrossLoads();
    int loads = 0;
    e.SetBuildList({{"level", [&](Engine& engine) {
                       Made m;
                       for (int i = 0; i < 50; ++i) m.On(engine.CreateObject("filler"), alive);
                       ++loads;
                       return m.AllIntact();
                     }}});
    EXPECT_TRUE(early.AllIntact());
    // Each load drops the scene before it, with its memory, while the kept ones stay.
    for (int i = 0; i < 3; ++i) {
      e.LoadScene(0);
      e.Frame();
      EXPECT_TRUE(kept.AllIntact());
    }
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(alive, 6 + 50 * 6);  // the kept ones and the last level's
    // Made again where others were destroyed: none overlaps another.
    Made again;
    for (int i = 0; i < 20; ++i) again.On(e.CreateObject("again"), alive);
    EXPECT_TRUE(again.AllIntact());
    EXPECT_TRUE(kept.AllIntact());
    keeper.Destroy();
    e.Frame();
    EXPECT_EQ(alive, 50 * 6 + 20 * 6);
  }
  EXPECT_EQ(alive, 0);
}

#if defined(__SANITIZE_ADDRESS__)
#define HM_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HM_TEST_UNDER_ASAN 1
#endif
#endif

#ifdef HM_TEST_UNDER_ASAN
// Memory shared by a scene's components must not hide their faults: a read of a
// destroyed component, and a write past one's end into the next, are reported.
TEST(ComponentMemoryDeathTest, TheSanitizerSeesADestroyedComponentAndAnOverrun) {
  int alive = 0;
  auto readDestroyed = [&] {
    Engine e;
    SceneObject& o = e.CreateObject("o");
    const volatile unsigned char* read = o.Add<Payload<16>>(alive, 1).bytes;
    e.CreateObject("next").Add<Payload<16>>(alive, 1);
    o.Destroy();
    e.Frame();
    e.CreateObject("after").Add<Payload<16>>(alive, 1);  // may not reuse the freed one
    return read[0];
  };
  EXPECT_DEATH(readDestroyed(), "use-after-poison|use-after-free");
  auto overrun = [&] {
    Engine e;
    auto& c = e.CreateObject("o").Add<Payload<16>>(alive, 1);
    e.CreateObject("next").Add<Payload<16>>(alive, 1);
    auto* past = reinterpret_cast<volatile unsigned char*>(&c) + sizeof(c);
    *past = 0;
  };
  EXPECT_DEATH(overrun(), "use-after-poison|buffer-overflow");
}
#endif

}  // namespace
}  // namespace hm
