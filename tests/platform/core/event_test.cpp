#include <gtest/gtest.h>

#include "core/Event.h"

namespace hm {
namespace {

TEST(Event, AnActionThatAddsActionsRunsSafelyAndTheNewOnesWait) {
  Event event;
  struct {
    int runs = 0, added = 0;
  } count;
  // Small enough to sit inside the function object, which moves when the list grows.
  event.Add([&event, &count] {
    for (int i = 0; i < 16; ++i) event.Add([&count] { ++count.added; });
    ++count.runs;
  });
  event.Invoke();
  EXPECT_EQ(count.runs, 1);
  EXPECT_EQ(count.added, 0) << "added while running: they wait for the next time";
  event.Invoke();
  EXPECT_EQ(count.runs, 2);
  EXPECT_EQ(count.added, 16);
  EXPECT_EQ(event.Size(), 33u);
}

}  // namespace
}  // namespace hm
