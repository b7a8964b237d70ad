// Game scenes for tests: small scene files under tests/game/scenes/, read by the
// scene-file reader with the platform and game components, as the game reads its
// content. A scene file that does not read, or an id a test looks for that is not
// there, is a fault of the test and fails it with the reader's own errors.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "GameComponents.h"
#include "core/Engine.h"
#include "runtime/PlatformComponents.h"
#include "scene/SceneFile.h"

namespace test {

inline const hm::ComponentRegistry& GameTypes() {
  static const hm::ComponentRegistry registry = [] {
    hm::ComponentRegistry r;
    hm::RegisterPlatformComponents(r);
    hollowmere::RegisterGameComponents(r);
    return r;
  }();
  return registry;
}

inline hm::SceneFile ReadGameScene(const std::string& file) {
  std::vector<hm::SceneError> errors;
  const std::filesystem::path path = std::filesystem::path(HM_TEST_SOURCE) / "game" / "scenes" / file;
  hm::SceneFile scene = hm::SceneFile::Read(path, GameTypes(), errors);
  if (!scene.Valid() || !errors.empty()) {
    std::string text = file + " does not read:";
    for (const auto& e : errors) text += "\n" + e.ToString();
    throw std::runtime_error(text);
  }
  return scene;
}

// The engine's build list: these scene files, in build-index order.
inline void SetGameScenes(hm::Engine& engine, const std::vector<std::string>& files) {
  std::vector<hm::SceneEntry> list;
  for (const std::string& file : files) {
    list.push_back({file, [scene = ReadGameScene(file)](hm::Engine& e) { return scene.Build(e); }});
  }
  engine.SetBuildList(std::move(list));
}

// The one scene of the build list, loaded and brought to life by one frame.
inline void LoadGameScene(hm::Engine& engine, const std::string& file) {
  SetGameScenes(engine, {file});
  engine.LoadScene(0);
  engine.Frame();
}

inline hm::SceneObject& ObjectWithId(const hm::Engine& engine, std::string_view id) {
  hm::SceneObject* o = engine.FindById(id);
  if (!o) throw std::runtime_error("no object '" + std::string(id) + "' in the scene");
  return *o;
}

// The T on the object with this id.
template <class T>
T& On(const hm::Engine& engine, std::string_view id) {
  T* c = ObjectWithId(engine, id).Get<T>();
  if (!c) throw std::runtime_error("object '" + std::string(id) + "' has no such component");
  return *c;
}

}  // namespace test
