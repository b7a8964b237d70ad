// Scene files and the build list: JSON content validated in full before anything
// is created, then built into the engine as a scene of the build list.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Engine.h"
#include "scene/Registry.h"

namespace hm {

// One authoring fault, with where it is.
struct SceneError {
  std::string file;
  int line = 0;  // JSON line when known, else 0
  std::string objectId;
  std::string component;
  std::string field;  // or the action / argument
  std::string message;
  std::string ToString() const;  // "file:line: object 'id', component 'C', field 'f': message"
};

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
  bool Build(Engine& engine) const;
  // Builds detached into `scratch` (nothing comes to life) and collects each
  // component's own authoring faults. Empty for an invalid file: see Read's errors.
  std::vector<SceneError> AuthoringFaults(Engine& scratch) const;

 private:
  struct Data;
  bool Build(Engine& engine, std::vector<SceneObject*>* made, std::vector<WiredCall>* wired) const;
  std::string file_;
  std::shared_ptr<const Data> data_;
};

struct ContentEntry {
  std::string name;
  std::filesystem::path file;  // contentFolder / the entry's file; empty when the entry is faulty
  int line = 0;                // of the entry in build.json
};

// The build list file (content/build.json): scene files in build-index order. A faulty
// entry is kept (empty file) so that the indices of the others do not shift.
std::vector<ContentEntry> ReadBuildList(const std::filesystem::path& contentFolder, std::vector<SceneError>& errors);

// The engine's build list for a content folder: each entry reads, validates and
// builds its scene file when the scene is loaded.
std::vector<SceneEntry> MakeBuildList(const std::filesystem::path& contentFolder, const ComponentRegistry& registry,
                                      std::vector<SceneError>& errors);

// Every fault of the content: load errors of every scene, then each component's own
// authoring checks (built detached, never run). Empty when the content is clean.
std::vector<SceneError> CheckContent(const std::filesystem::path& contentFolder, const ComponentRegistry& registry);

}  // namespace hm
