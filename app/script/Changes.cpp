/*
 * Captures what is on screen as plain strings and flags, then compares two captures and writes the
 * differences as text. TakeSnapshot walks the engine's objects and files each under a string key;
 * DescribeChanges works on two snapshots alone and matches objects by that key, so a key has to
 * come out the same both times. The scene load count is state kept with the engine: CountSceneLoad
 * raises it and TakeSnapshot copies it, which lets a reload of the same scene show as a new one.
 * Kit modules add their own observations, matched between snapshots by position in KitModules().
 */
#include "Changes.h"

#include <algorithm>

#include "KitModules.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "media/Audio.h"
#include "media/Controls.h"
#include "media/TextLabel.h"

namespace hollowmere {

namespace {

// More names than this in one group read as a scene change: the rest is counted.
constexpr std::size_t kNamesShown = 8;

// Only the last step of a nested key survives: "hudBar/(Row)/(Icon)" reads "(Icon)".
std::string Shown(const std::string& key) {
  // A key with no id is "parent/(name)": the name is what a person sees.
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Eleven keys give the first eight, comma-separated, then " and 3 more". An empty list gives "",
// which makes DescribeChanges leave out the whole line.
std::string NameList(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size() && i < kNamesShown; ++i) out += (i ? ", " : "") + Shown(keys[i]);
  if (keys.size() > kNamesShown) out += " and " + std::to_string(keys.size() - kNamesShown) + " more";
  return out;
}

// The pointer leads into the snapshot's own map, so it is good only as long as that snapshot
// lives.
const ScreenSnapshot::Object* Find(const ScreenSnapshot& s, const std::string& key) {
  auto it = s.objects.find(key);
  return it == s.objects.end() ? nullptr : &it->second;
}

// An object missing from the snapshot counts as not active, so one created or destroyed reads like
// one shown or hidden.
bool ActiveIn(const ScreenSnapshot& s, const std::string& key) {
  const ScreenSnapshot::Object* o = Find(s, key);
  return o && o->active;
}

}  // namespace

namespace {
struct SceneLoads {
  std::uint64_t count = 0;
};
}  // namespace

void CountSceneLoad(hm::Engine& engine) { ++engine.Scoped<SceneLoads>().count; }

std::string ObjectKey(const std::string& id, const std::string& name) { return id.empty() ? "(" + name + ")" : id; }

ScreenSnapshot TakeSnapshot(hm::Engine& engine) {
  ScreenSnapshot s;
  s.scene = engine.ActiveSceneIndex();
  s.loads = engine.Scoped<SceneLoads>().count;
  if (const hm::Scene* scene = engine.ActiveScene()) s.sceneName = scene->Name();
  // Each object looks up its parent's finished key here, so a parent must be visited before its
  // children; otherwise the child would be filed as a root.
  std::map<const hm::SceneObject*, std::string> keys;
  engine.ForEachObject([&](hm::SceneObject& o) {
    const hm::SceneObject* p = o.Parent();
    const std::string parent = p ? keys[p] : std::string();
    std::string key = ObjectKey(o.id, o.name);
    if (o.id.empty() && !parent.empty()) key = parent + "/" + key;
    keys[&o] = key;
    // Siblings with the same name and no id share a key and are merged: active if one of them is,
    // with their labels, sliders and sounds added together.
    ScreenSnapshot::Object& entry = s.objects[key];
    entry.parent = parent;
    entry.active = entry.active || o.IsActive();
    for (const auto& c : o.Components()) {
      if (const auto* label = dynamic_cast<const hm::TextLabel*>(c.get())) entry.labels.push_back(label->text);
      if (const auto* slider = dynamic_cast<const hm::Slider*>(c.get()))
        entry.sliders.push_back(hm::FormatFloat(slider->value));
      if (const auto* audio = dynamic_cast<const hm::AudioSource*>(c.get())) {
        // The count covers the whole history but the texts only its end: with 20 entries, from is
        // 12 and entries 12 to 19 are kept. The limit holds for each source, not for the object.
        const auto& h = audio->History();
        entry.sounds += h.size();
        const std::size_t from = h.size() > ScreenSnapshot::kKeptSounds ? h.size() - ScreenSnapshot::kKeptSounds : 0;
        entry.lastSounds.insert(entry.lastSounds.end(), h.begin() + static_cast<std::ptrdiff_t>(from), h.end());
      }
    }
  });
  // A module without an observe hook still gets an empty list, so that position i stays module i.
  for (const KitModule& m : KitModules()) s.kits.push_back(m.observe ? m.observe(engine) : std::vector<std::string>{});
  return s;
}

std::string DescribeChanges(const ScreenSnapshot& before, const ScreenSnapshot& after,
                            const std::set<std::string>& quiet) {
  std::string out;
  auto line = [&out](const std::string& what, const std::string& text) {
    if (!text.empty()) out += what + text + "\n";
  };
  // A new scene changes everything on screen: its load is in the trace, and `look` shows it.
  const bool sameScene =
      before.scene == after.scene && before.sceneName == after.sceneName && before.loads == after.loads;
  if (sameScene) {
    std::vector<std::string> shown, hidden, labels, sliderLines, sounds;
    for (const auto& [key, o] : after.objects) {
      // When a hidden panel opens, the button in it is skipped: its parent was inactive before and
      // is active now, so the panel's name stands for both.
      const bool was = ActiveIn(before, key);
      // Only the outermost object that came or went: its children went with it.
      if (o.active && !was && (o.parent.empty() || ActiveIn(before, o.parent) || !ActiveIn(after, o.parent)))
        shown.push_back(key);
      const ScreenSnapshot::Object* old = Find(before, key);
      // Labels are paired by position up to the shorter list, so an added label is not reported.
      // `quiet` silences label texts only.
      if (o.active && old && !quiet.count(key))
        for (std::size_t i = 0; i < o.labels.size() && i < old->labels.size(); ++i)
          if (o.labels[i] != old->labels[i])
            labels.push_back(Shown(key) + " " + hm::QuoteText(old->labels[i]) + " \xE2\x86\x92 " +
                             hm::QuoteText(o.labels[i]));
      if (o.active && old)
        for (std::size_t i = 0; i < o.sliders.size() && i < old->sliders.size(); ++i)
          if (o.sliders[i] != old->sliders[i])
            sliderLines.push_back(Shown(key) + " " + old->sliders[i] + " \xE2\x86\x92 " + o.sliders[i]);
      // Going from 3 sounds to 5 names the last 2 texts. If 20 were added, only the kept ones can
      // be named; if the count fell, none are. Requests starting with "stop" are left out.
      const std::size_t had = old ? old->sounds : 0;
      const std::size_t added = o.sounds > had ? std::min(o.sounds - had, o.lastSounds.size()) : 0;
      for (std::size_t i = o.lastSounds.size() - added; i < o.lastSounds.size(); ++i)
        if (!o.lastSounds[i].starts_with("stop")) sounds.push_back(Shown(key) + " " + o.lastSounds[i]);
    }
    for (const auto& [key, o] : before.objects) {
      // The same outermost rule as for shown objects, with the two snapshots swapped.
      const bool now = ActiveIn(after, key);
      if (o.active && !now && (o.parent.empty() || ActiveIn(after, o.parent) || !ActiveIn(before, o.parent)))
        hidden.push_back(key);
    }
    line("shown: ", NameList(shown));
    line("hidden: ", NameList(hidden));
    for (const auto& l : labels) line("label ", l);
    for (const auto& l : sliderLines) line("slider ", l);
    std::string s;
    for (const auto& x : sounds) s += (s.empty() ? "" : ", ") + x;
    line("sounds: ", s);
  }
  const std::vector<KitModule>& modules = KitModules();
  static const std::vector<std::string> kNone;
  // The size checks let a default-made snapshot, whose kits list is empty, be compared as one that
  // observed nothing.
  for (std::size_t i = 0; i < modules.size(); ++i)
    if (modules[i].describe)
      // A kit made of a scene's components starts afresh with a new scene: what it shows
      // there is new, not a change from the scene before.
      out += modules[i].describe(i < before.kits.size() && (sameScene || modules[i].kind != KitKind::Components)
                                     ? before.kits[i]
                                     : kNone,
                                 i < after.kits.size() ? after.kits[i] : kNone);
  return out;
}

}  // namespace hollowmere
