// What a player would notice between two moments: objects that came on screen or
// went off it, labels whose text changed, sounds asked for, a scene loaded, and what
// each kit module observes (an advert put up or taken down, a page opened). A snapshot
// is taken of what is on screen; two of them give a short account, grouped by kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hm {
class Engine;
}

namespace hollowmere {

struct ScreenSnapshot {
  static constexpr std::size_t kKeptSounds = 8;
  struct Object {
    std::string parent;  // key of the parent, "" for a root
    bool active = false;
    std::vector<std::string> labels;  // the texts of its labels, in component order
    std::vector<std::string> sliders;  // the values of its sliders, as look writes them
    std::size_t sounds = 0;             // entries in its audio sources' histories
    std::vector<std::string> lastSounds;  // the latest of them (at most kKeptSounds), to name new ones
  };
  int scene = -1;
  std::string sceneName;
  std::uint64_t loads = 0;  // scene loads so far (CountSceneLoad): a reload of the same scene is a new one
  std::map<std::string, Object> objects;  // by id, or "(name)" under the parent's key for one with no id
  std::vector<std::vector<std::string>> kits;  // what each kit module observes, in KitModules() order
};

ScreenSnapshot TakeSnapshot(hm::Engine& engine);

// Counts a scene load of the engine, for the snapshots taken after it; the command that
// assembles the engine calls it as each load happens.
void CountSceneLoad(hm::Engine& engine);

// What changed from `before` to `after`, a line per kind ("shown: a, b"), empty when
// nothing did. Labels whose key is in `quiet` are left out (a clock the status line shows).
std::string DescribeChanges(const ScreenSnapshot& before, const ScreenSnapshot& after,
                            const std::set<std::string>& quiet = {});

// The key a snapshot files an object under, as `look` and the lines name it.
std::string ObjectKey(const std::string& id, const std::string& name);

}  // namespace hollowmere
