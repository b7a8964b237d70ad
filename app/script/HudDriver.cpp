// The HUD kit's module: its components are the scene's, and `expect notifications`
// reads what its pickup notifier showed.
#include "KitModules.h"
#include "VerbSupport.h"
#include "core/Engine.h"
#include "kits/hud/PickupNotifier.h"

namespace hollowmere {

using nlohmann::json;
using namespace verbs;

namespace {

hm::Status ParseNotifications(Args& p, Command& c) {
  HM_TRY(p.Count(1));
  HM_TRY(p.Value(0, c.value));
  // Starts false for anything but an array, and one entry that isn't a string spoils it. An empty
  // list passes and means that nothing was shown.
  bool texts = c.value.is_array();
  for (const auto& e : c.value) texts = texts && e.is_string();
  if (!texts) return hm::Status::Fail("'" + p.At(0).text + "' is not a list of texts such as [\"Checkpoint + 10\"]");
  return {};
}

StepResult RunNotifications(Session& s, const Command& c) {
  const hm::PickupNotifier* hud = hm::PickupNotifier::Instance(s.GetEngine());
  // Without a notifier even an expected [] fails, so a scene with no HUD isn't taken for a quiet
  // one.
  if (!hud) return Fail("no HUD notifier in the loaded scenes");
  const std::vector<std::string>& shown = hud->Shown();
  json found = json::array();
  // Starts at the session's mark for this notifier: with a mark of 1 and three texts, the last two
  // are compared, in order.
  for (std::size_t i = std::min(s.HistoryMark(*hud), shown.size()); i < shown.size(); ++i) found.push_back(shown[i]);
  if (found == c.value) return {};
  return Fail("found " + Describe(found));
}

void AddVerbs(std::vector<Verb>& t) {
  t.push_back({"expect notifications", "expect notifications LIST", ParseNotifications, nullptr, RunNotifications,
               "holds when the HUD showed these texts, in order, since the last time advance",
               "expect notifications [\"Checkpoint + 10\"]",
               "since the last time advance, the HUD's pickup notifier showed exactly these texts, in "
               "order: `expect notifications [\"Checkpoint + 10\"]`. A notification replaced while it "
               "waited never showed"});
}

}  // namespace

// It sets no observe or describe hook, so its snapshot list stays empty and it adds nothing to
// DescribeChanges.
KitModule HudModule() { return {.name = "hud", .kind = KitKind::Components, .addVerbs = AddVerbs}; }

}  // namespace hollowmere
