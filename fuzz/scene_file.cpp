// Scene file text: read and validated, and when valid, built and played a little.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GameComponents.h"
#include "core/Engine.h"
#include "runtime/PlatformComponents.h"
#include "scene/SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const hm::ComponentRegistry registry = [] {
    hm::ComponentRegistry r;
    hm::RegisterPlatformComponents(r);
    hollowmere::RegisterGameComponents(r);
    return r;
  }();
  std::vector<hm::SceneError> errors;
  const hm::SceneFile scene = hm::SceneFile::FromText(text, "fuzz.json", registry, errors);
  for (const auto& e : errors) (void)e.ToString();
  if (!scene.Valid()) return 0;

  {
    hm::Engine scratch;
    for (const auto& e : scene.AuthoringFaults(scratch)) (void)e.ToString();
  }
  hm::Engine engine;  // no data folder: the stores stay in memory
  engine.SetBuildList({hm::SceneEntry{"Fuzz", [&scene](hm::Engine& e) { return scene.Build(e); }}});
  engine.LoadScene(0);
  engine.RunFrames(3);
  engine.Frame(1.0);  // one long frame, so that short delays come due
  engine.Frame();
  return 0;
}
