// Scene files and the build list: JSON content validated in full before anything
// is created, then built into the engine as a scene of the build list.
#pragma once

#include <filesystem>
#include <string>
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

// A parsed and validated scene file; building it creates its objects in file order.
class SceneFile {
 public:
  // Reads and validates; on any error `errors` is filled and the result is not buildable.
  static SceneFile Read(const std::filesystem::path& file, const ComponentRegistry& registry,
                        std::vector<SceneError>& errors);
  bool Valid() const;
  // Creates the objects through engine.CreateObject (during a scene load they stay
  // dormant until the whole scene exists), sets fields, wires events. False, with
  // errors logged to the engine's log, when the file was not valid.
  bool Build(Engine& engine) const;

 private:
  struct Data;
  std::shared_ptr<const Data> data_;
};

struct ContentEntry {
  std::string name;
  std::filesystem::path file;
};

// The build list file (content/build.json): scene files in build-index order.
std::vector<ContentEntry> ReadBuildList(const std::filesystem::path& contentFolder, std::vector<SceneError>& errors);

// The engine's build list for a content folder: each entry reads, validates and
// builds its scene file when the scene is loaded.
std::vector<SceneEntry> MakeBuildList(const std::filesystem::path& contentFolder, const ComponentRegistry& registry,
                                      std::vector<SceneError>& errors);

// Every fault of the content: load errors of every scene, then each component's own
// authoring checks (built detached, never run). Empty when the content is clean.
std::vector<SceneError> CheckContent(const std::filesystem::path& contentFolder, const ComponentRegistry& registry);

}  // namespace hm
