// Session script text: parsed and name-checked, and when clean, run against the
// shipped menu with time advances capped so that a run stays fast.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "AllComponents.h"
#include "Script.h"
#include "Session.h"
#include "core/Engine.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"

namespace {

constexpr double kMaxFramesPerCommand = 100;
constexpr double kMaxFramesPerInput = 1000;

// Made once: its entries keep each scene file once read, so inputs skip the disk.
const std::vector<hm::SceneEntry>& BuildList() {
  static const std::vector<hm::SceneEntry> list = [] {
    std::vector<hm::SceneError> errors;
    auto l = hm::MakeBuildList(HM_FUZZ_CONTENT, hollowmere::AllComponents(), errors);
    if (!errors.empty() || l.empty()) std::abort();
    return l;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const hm::ComponentRegistry& registry = hollowmere::AllComponents();
  std::vector<hollowmere::ScriptError> errors;
  const hollowmere::Script script = hollowmere::ParseScript(text, "fuzz.hms", errors);
  for (const auto& e : errors) (void)e.ToString();
  if (!errors.empty()) return 0;
  for (const auto& c : script.commands)
    if (!CheckNames(c, registry)) return 0;

  hm::Engine engine;  // no data folder: the stores stay in memory
  hm::InstallHeadlessKits(engine);  // as the command has them, so that kit verbs reach a kit
  engine.SetBuildList(BuildList());
  engine.LoadScene(0);
  engine.Frame();
  hollowmere::Session session(engine, registry);
  double budget = kMaxFramesPerInput;
  for (const auto& c : script.commands) {
    double frames = 0;
    if (c.Name() == "frames") frames = c.number;
    else if (c.Name() == "seconds") frames = c.number / engine.FrameLength();
    if (frames > kMaxFramesPerCommand || frames > budget) continue;
    budget -= frames;
    (void)session.Execute(c);
  }
  return 0;
}
