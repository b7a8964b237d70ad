/*
 * Turns build.json into the engine's list of loadable scenes, in two stages. Reading the list
 * checks its shape, names and paths, reports faults with the line they stand on, and yields one
 * entry per listed scene. Each entry then becomes a loader that opens its scene file only when
 * called, so faults in the list reach the caller's error vector, while faults inside a scene file
 * reach the engine's log at load time. An empty file path carries the news of a faulty entry from
 * the first stage to the second.
 */
#include "scene/BuildList.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/TextFile.h"
#include "scene/Codec.h"
#include "scene/JsonLines.h"
#include "scene/SceneFile.h"

namespace hm {

namespace {

using Json = nlohmann::json;
using detail::JsonDocument;
using detail::PointerToken;
using detail::Quoted;

// Whether `relative` stays inside `folder` once its symbolic links are followed: ok, or
// how it leads out. A path that does not exist yet is judged by the part of it that does.
Status StaysInFolder(const std::filesystem::path& folder, const std::filesystem::path& relative) {
  // The error_code overloads turn a file system failure, such as a loop of links, into a failed
  // Status instead of an exception.
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return Status::Fail("cannot be reached: " + ec.message());
  const std::filesystem::path target = std::filesystem::weakly_canonical(folder / relative, ec);
  if (ec) return Status::Fail("cannot be reached: " + ec.message());
  // Both paths are resolved by now, so comparing them as text is enough. With root /content, a
  // link to /other/a.json gives "../other/a.json" and is refused, while /content/a.json gives
  // "a.json". An empty result means no relative path exists between the two.
  const std::filesystem::path inside = target.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..")
    return Status::Fail("leads out of the content folder through a symbolic link (to " + Quoted(target.string()) +
                        ")");
  return {};
}

}  // namespace

// Faults are appended to `errors` and reading goes on where it can. Only an unreadable file,
// broken JSON or a wrong outer shape gives an empty result.
std::vector<ContentEntry> ReadBuildList(const std::filesystem::path& contentFolder, std::vector<SceneError>& errors) {
  std::vector<ContentEntry> entries;
  const std::filesystem::path listPath = contentFolder / "build.json";
  const std::string file = listPath.string();
  const Result<std::string> text = ReadTextFile(listPath);
  if (!text) {
    errors.push_back(SceneError{file, 0, "", "", "", "the build list " + text.Why()});
    return entries;
  }
  JsonDocument doc;
  if (!detail::ParseJsonText(*text, file, doc, errors)) return entries;
  auto error = [&](const std::string& pointer, std::string field, std::string message) {
    errors.push_back(SceneError{file, doc.LineOf(pointer), "", "", std::move(field), std::move(message)});
  };
  const Json& root = doc.value;
  if (!root.is_object() || !root.contains("scenes") || !root["scenes"].is_array()) {
    error("", "scenes", "the build list is {\"scenes\": [{\"name\": ..., \"file\": ...}, ...]}");
    return entries;
  }
  for (const auto& [key, value] : root.items())
    if (key != "scenes") error("/" + PointerToken(key), key, "unknown key of the build list (it has \"scenes\")");
  // Holds the names met so far across the whole list. Of two entries with one name the first stays
  // usable and the later one is faulted.
  std::set<std::string> names;
  const Json& scenes = root["scenes"];
  if (scenes.empty()) error("/scenes", "scenes", "the build list names no scene");
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const std::string at = "/scenes/" + std::to_string(i);
    const Json& s = scenes[i];
    ContentEntry entry;
    entry.line = doc.LineOf(at);
    const std::string which = "scene " + std::to_string(i);
    // Without keys there is nothing more to check, but the blank entry is still pushed: if scene 1
    // is a bare number, scene 2 keeps index 2.
    if (!s.is_object()) {
      error(at, "", which + " is {\"name\": ..., \"file\": ...}, " + detail::Got(s));
      entries.push_back(std::move(entry));
      continue;
    }
    // Cleared by any fault below without leaving the loop body, so that one reading reports the
    // faults of both name and file.
    bool ok = true;
    for (const auto& [key, value] : s.items())
      if (key != "name" && key != "file") {
        error(at + "/" + PointerToken(key), key, which + ": unknown key (an entry has \"name\" and \"file\")");
        ok = false;
      }
    if (s.contains("name") && s["name"].is_string() && !s["name"].get<std::string>().empty()) {
      entry.name = s["name"].get<std::string>();
      if (!names.insert(entry.name).second) {
        error(at + "/name", "name", which + ": the scene name " + Quoted(entry.name) + " is used twice");
        ok = false;
      }
    } else {
      // A missing key has no line of its own, so the fault then points at the entry.
      error(s.contains("name") ? at + "/name" : at, "name", which + " needs a \"name\": a non-empty text");
      ok = false;
    }
    if (!s.contains("file") || !s["file"].is_string() || s["file"].get<std::string>().empty()) {
      error(s.contains("file") ? at + "/file" : at, "file",
            which + " needs a \"file\": a path inside the content folder");
      ok = false;
    } else {
      const std::string given = s["file"].get<std::string>();
      const std::filesystem::path relative(given);
      // Compares whole parts of the path: "a/../b.json" is refused even though it would end up
      // inside, and "..b.json" is accepted. This must come before the link check, because joining
      // an absolute path to the folder would discard the folder.
      const bool escapes =
          relative.has_root_path() ||
          std::any_of(relative.begin(), relative.end(), [](const std::filesystem::path& part) { return part == ".."; });
      if (escapes) {
        error(at + "/file", "file",
              which + ": " + Quoted(given) + " must stay inside the content folder (no absolute path, no \"..\")");
        ok = false;
      } else if (const Status inside = StaysInFolder(contentFolder, relative); !inside) {
        error(at + "/file", "file", which + ": " + Quoted(given) + " " + inside.Why());
        ok = false;
      } else if (ok) {
        entry.file = contentFolder / relative;
      }
    }
    if (!ok) entry.file.clear();
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The loaders keep a pointer to `registry`, which must therefore outlive the returned list and any
// copy of its loaders.
std::vector<SceneEntry> MakeBuildList(const std::filesystem::path& contentFolder, const ComponentRegistry& registry,
                                      std::vector<SceneError>& errors) {
  std::vector<SceneEntry> list;
  for (ContentEntry& e : ReadBuildList(contentFolder, errors)) {
    // Held by shared pointer so that copies of a loader share one parsed scene.
    auto cache = std::make_shared<std::optional<SceneFile>>();
    list.push_back(SceneEntry{e.name, [registry = &registry, file = e.file, name = e.name, cache](Engine& engine) {
                                if (file.empty()) {
                                  engine.GetLog().Error("scene " + Quoted(name) +
                                                        " has no usable entry in the build list");
                                  return false;
                                }
                                if (!*cache) {
                                  // A list of its own, hiding the outer parameter, which may be
                                  // gone by the time the scene is loaded.
                                  std::vector<SceneError> errors;
                                  SceneFile scene = SceneFile::Read(file, *registry, errors);
                                  if (!scene.Valid()) {
                                    for (const SceneError& err : errors) engine.GetLog().Error(err.ToString());
                                    return false;
                                  }
                                  // Kept once valid; a faulty file is read again on the next load.
                                  *cache = std::move(scene);
                                }
                                // Each load builds anew from the kept scene, so edits to the file
                                // after a valid read are not seen by this loader.
                                return (*cache)->Build(engine);
                              }});
  }
  return list;
}

}  // namespace hm
