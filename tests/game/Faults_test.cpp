/*
 * Drives the field-checking macros through a component whose references are left unset and whose
 * list has two entries. Each fault gives null or skips its action, and adds one error line naming
 * the object and the field. Execution goes on afterwards, so the test can provoke several in a row
 * and compare the log in order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Faults.h"
#include "core/Engine.h"
#include "media/TextLabel.h"

namespace hollowmere {
namespace {

// Fields as a scene sets them, reached the way game components reach theirs.
struct Authored : hm::Component {
  hm::Ref<hm::TextLabel> scoreText;
  hm::Ref<hm::SceneObject> pausePanel;
  std::vector<std::int32_t> character_price{10, 20};

  bool Label() { return NEED_FIELD(scoreText) != nullptr; }
  // Entries 0 and 1 exist; 2 and -1 give null, and the signed index lets the message show -1 as it
  // was asked.
  const std::int32_t* Price(std::int64_t i) { return AT_FIELD(character_price, i); }
  void Pause() { SET_SHOWN_FIELD(pausePanel, true); }
};

TEST(Faults, AFaultNamesTheFieldAsWrittenAndTheStepGoesOn) {
  hm::Engine engine;
  hm::SceneObject& o = engine.CreateObject("hud");
  auto& a = o.Add<Authored>();
  EXPECT_FALSE(a.Label());
  EXPECT_EQ(a.Price(2), nullptr);
  EXPECT_EQ(a.Price(-1), nullptr);
  a.Pause();
  ASSERT_NE(a.Price(1), nullptr);
  EXPECT_EQ(*a.Price(1), 20);

  std::vector<std::string> errors;
  for (const auto& l : engine.GetLog().Lines())
    if (l.level == hm::LogLevel::Error) errors.push_back(l.text);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "scene fault on 'hud': scoreText is not set",
                        "scene fault on 'hud': character_price has no entry 2 (it has 2)",
                        "scene fault on 'hud': character_price has no entry -1 (it has 2)",
                        "scene fault on 'hud': pausePanel is not set",
                    }));
}

}  // namespace
}  // namespace hollowmere
