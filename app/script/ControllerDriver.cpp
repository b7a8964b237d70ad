// What a player notices of the controller kit's components: health going up and down, an
// enemy defeated or the character fallen, the camera's view, which character plays, a
// jump. Its components are driven by the session's own verbs (enter, call, fire).
#include <cmath>
#include <map>
#include <sstream>

#include "KitModules.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/PlayerController.h"
#include "kits/controller/ThirdPersonCamera.h"
#include "media/Animator.h"

namespace hollowmere {

namespace {

// Health as a player reads it: 650, or 12.5.
std::string Amount(float v) {
  std::string s = hm::FormatFloat(v);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

// One observation a line: kind, then the object's id and values, tab-separated.
std::vector<std::string> Observe(hm::Engine& engine) {
  // ByKindAndId and Describe read these fields by position, so a change of order or number here
  // has to be made there too.
  std::vector<std::string> out;
  engine.ForEachObject([&](hm::SceneObject& o) {
    // The id is half of the key that pairs two observations, so an object without one can't be
    // followed. A hidden object leaves no line, and on its return it counts as newly seen.
    if (o.id.empty() || !o.IsActive()) return;
    if (const auto* h = o.Get<hm::HealthController>()) {
      const bool enemy = dynamic_cast<const hm::AICombatController*>(h) != nullptr;
      out.push_back("health\t" + o.id + "\t" + Amount(h->Health()) + "\t" + (h->IsDead() ? "dead" : "alive") +
                    "\t" + (enemy ? "enemy" : "other"));
    }
    if (o.Get<hm::PlayerController>()) {
      out.push_back("character\t" + o.id + "\t" + o.name);
      // Counts the "Jump" entries among the states played. The line is written even at 0, so that
      // the first jump has a number to be compared with.
      std::size_t jumps = 0;
      if (const auto* a = o.Get<hm::Animator>())
        for (const std::string& state : a->Played()) jumps += state == "Jump";
      out.push_back("jumps\t" + o.id + "\t" + std::to_string(jumps));
    }
    if (const auto* cam = o.Get<hm::ThirdPersonCamera>(); cam && cam->cameraStateList) {
      const hm::SceneObject& list = cam->cameraStateList->Object();
      out.push_back("camera\t" + o.id + "\t" + (list.name.empty() ? list.id : list.name));
    }
  });
  return out;
}

using Fields = std::vector<std::string>;
// The key is kind and id together, so one object can have a line of each kind. Lines with fewer
// than three fields are dropped, which lets Describe read now[2] unchecked; a character with an
// empty name falls out this way, as getline yields no last empty field.
std::map<std::string, Fields> ByKindAndId(const std::vector<std::string>& lines) {
  std::map<std::string, Fields> out;
  for (const std::string& line : lines) {
    Fields f;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    if (f.size() >= 3) out[f[0] + "\t" + f[1]] = f;
  }
  return out;
}

// Changes ASCII letters only and leaves the bytes of other UTF-8 characters as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Health, jumps and camera need an earlier line and stay silent at first sight. A character is the
// reverse: it is announced only when it had no line before.
std::string Describe(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  const auto was = ByKindAndId(before);
  std::string out;
  for (const auto& [key, now] : ByKindAndId(after)) {
    const auto it = was.find(key);
    const Fields* old = it == was.end() ? nullptr : &it->second;
    const std::string& kind = now[0];
    const std::string& id = now[1];
    if (kind == "health" && old && now.size() >= 5 && old->size() >= 5) {
      if ((*old)[2] != now[2]) out += id + ": health " + (*old)[2] + " \xE2\x86\x92 " + now[2] + "\n";
      if ((*old)[3] == "alive" && now[3] == "dead")
        out += now[4] == "enemy" ? "enemy " + id + " defeated\n" : id + " fell\n";
      if ((*old)[3] == "dead" && now[3] == "alive") out += id + " is back on its feet\n";
    } else if (kind == "character" && !old) {
      out += "character: " + now[2] + " (" + id + ")\n";
    } else if (kind == "jumps" && old && std::stoul(now[2]) > std::stoul((*old)[2])) {
      // One line however many jumps were added between the two observations; a count that fell
      // says nothing.
      out += id + " jumps\n";
    } else if (kind == "camera" && old && (*old)[2] != now[2]) {
      out += "camera: " + Lower(now[2]) + "\n";
    }
  }
  return out;
}

// " | ranger running at (3.4, 10.0) facing 90": where the character stands on the ground plan
// and what it does.
std::string Status(hm::Engine& engine) {
  const hm::PlayerController* p = hm::PlayerController::Playing(engine);
  if (!p) return {};
  // Indexed by the numeric value of the activity, so the order of these words must follow that
  // enum.
  static constexpr const char* kDoing[] = {"standing", "walking", "running", "in the air", "down"};
  const hm::Vec3 at = p->Feet();
  // Rounding comes before the remainder, so a heading of 359.6 becomes 360 and reads 0.
  return " | " + (p->Object().id.empty() ? p->Object().name : p->Object().id) + " " +
         kDoing[static_cast<int>(p->GetActivity())] + " at (" + hm::FormatFloat(at.x) + ", " + hm::FormatFloat(at.z) +
         ") facing " + std::to_string(static_cast<int>(std::lround(p->Heading())) % 360);
}

}  // namespace

// Being of kind Components, it is compared with an empty list after a scene change, so the new
// scene's character is announced and its starting health is not.
KitModule ControllerModule() {
  return {.name = "controller",
          .kind = KitKind::Components,
          .status = Status,
          .observe = Observe,
          .describe = Describe};
}

}  // namespace hollowmere
