/*
 * Checks a content folder by reading its build list, then each listed scene file that exists, and
 * gathering all faults in one list. A scene that reads as valid is also asked for its authoring
 * faults, against a scratch engine that knows the build list by name only.
 */
#include "scene/ContentCheck.h"

#include <system_error>

#include "core/Engine.h"
#include "scene/BuildList.h"
#include "scene/SceneFile.h"

namespace hm {

using detail::Quoted;

std::vector<SceneError> CheckContent(const std::filesystem::path& contentFolder, const ComponentRegistry& registry) {
  std::vector<SceneError> faults;
  const std::vector<ContentEntry> entries = ReadBuildList(contentFolder, faults);
  const std::string listFile = (contentFolder / "build.json").string();
  Engine scratch;
  std::vector<SceneEntry> names;
  for (const ContentEntry& e : entries) names.push_back(SceneEntry{e.name, nullptr});
  // Set before the loop, as AuthoringFaults gets this engine. Faulty entries are included, so
  // index 2 here is still entry 2 of build.json.
  scratch.SetBuildList(std::move(names));  // for checks of wired build indices
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ContentEntry& e = entries[i];
    if (e.file.empty()) continue;  // its fault is already reported
    // With an error code, status() reports failure instead of throwing, so one unreachable file
    // does not end the check.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(e.file, ec);
    if (ec || !std::filesystem::exists(status)) {
      // A folder on the way that may not be searched is not a missing file.
      const std::string why = ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory
                                  ? "cannot be reached: " + ec.message()
                                  : "does not exist";
      faults.push_back(SceneError{listFile, e.line, "", "", "file",
                                  "scene " + std::to_string(i) + " " + Quoted(e.name) + ": the file " +
                                      Quoted(e.file.string()) + " " + why});
      continue;
    }
    SceneFile scene = SceneFile::Read(e.file, registry, faults);
    if (!scene.Valid()) continue;
    for (SceneError& f : scene.AuthoringFaults(scratch)) faults.push_back(std::move(f));
  }
  return faults;
}

}  // namespace hm
