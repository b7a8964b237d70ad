// Scene files: JSON content validated in full before anything is created, then
// built into the engine as a scene of the build list (scene/BuildList.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/EngineFwd.h"
#include "scene/Registry.h"
#include "scene/SceneError.h"

namespace hm {

struct WiredCall;

// A parsed and validated scene file; building it creates its objects in file order.
class SceneFile {
 public:
  // Reads and validates; on any error `errors` is filled and the result is not buildable.
  // The result refers to the registry's types: the registry must outlive it.
  static SceneFile Read(const std::filesystem::path& file, const ComponentRegistry& registry,
                        std::vector<SceneError>& errors);
  // The same for text already in memory; `fileName` is what errors call it.
  static SceneFile FromText(std::string_view text, const std::string& fileName, const ComponentRegistry& registry,
                            std::vector<SceneError>& errors);
  bool Valid() const;
  // Creates the objects through engine.CreateObject (during a scene load they stay
  // dormant until the whole scene exists), sets fields, wires events. False, with
  // errors logged to the engine's log, when the file was not valid. Refused (false)
  // outside a scene load or Engine::BuildDetached, where steps would run on half-set components.
  [[nodiscard]] bool Build(Engine& engine) const;
  // Builds detached into `scratch` (nothing comes to life) and collects each
  // component's own authoring faults. Empty for an invalid file: see Read's errors.
  [[nodiscard]] std::vector<SceneError> AuthoringFaults(Engine& scratch) const;

 private:
  struct Data;
  [[nodiscard]] bool Build(Engine& engine, std::vector<SceneObject*>* made, std::vector<WiredCall>* wired) const;
  std::string file_;
  std::shared_ptr<const Data> data_;
};

}  // namespace hm
