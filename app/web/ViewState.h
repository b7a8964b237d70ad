// What the web view knows of the game: a table of the scene's objects with the values last
// sent to the pages (poses, shown flags, labels, sliders, health, sounds, pages, the advert),
// and each frame the list of those that changed since. Made by the web front for one engine;
// lives as long as it. A frame where nothing changed walks the table and allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace hm {
class AudioSource;
class Button;
class CharacterAttack;
class Collider;
class ComponentRegistry;
class Engine;
class HealthController;
class Image;
class SceneObject;
class Slider;
class TextLabel;
class TriggerVolume;
}  // namespace hm

namespace hollowmere {

// What the page draws an object as.
enum class ViewKind {
  Plain,       // nothing of its own (a group, a sound, a manager)
  Ground,      // a collider without a body: floors, walls, the table
  Body,        // a collider on a rigid body: crates, plates, chairs, arrows
  Character,   // the player's characters
  Enemy,
  Trigger,     // a trigger volume
  Checkpoint,  // a trigger volume whose id starts with "checkpoint"
  Door,
  Camera,
  Ui,          // a control, a label, an image, or a panel holding them
  Arrow,       // a shot in flight: no object of the scene (see ViewShot)
  Thrown,
};

struct ViewShape {
  enum Type : std::uint8_t { None, Box, Sphere, Capsule } type = None;
  std::array<float, 3> center{};
  std::array<float, 3> size{};  // box: full extents
  float radius = 0, height = 0;
};

using Pose = std::array<float, 7>;  // world position x y z, rotation x y z w

struct ViewObject {
  hm::Ref<hm::SceneObject> object;
  std::string key;     // `look`'s name: the id, or "parent/(name)" for one with none
  std::string id;      // the scene's id, "" for none
  std::string name;
  std::string parent;  // the parent's key, "" for a root
  std::string placement;  // where its UI sits on the screen (UiPlacement's anchor), "" for in the flow
  ViewKind kind = ViewKind::Plain;
  ViewShape shape;
  bool active = false;
  bool posed = false;             // its pose goes to the pages (drawn in 3D)
  std::uint64_t stamp = 0;        // the transform stamp when its pose was last read
  Pose pose{};
  hm::Ref<hm::TextLabel> label;
  std::string text;
  hm::Ref<hm::Button> button;
  bool clickable = false;
  hm::Ref<hm::Slider> slider;
  std::array<float, 3> range{};   // value, min, max
  bool movable = false;
  hm::Ref<hm::Image> image;
  std::string sprite;
  bool picture = false;           // the sprite has pixels the page fetches (a downloaded icon)
  hm::Ref<hm::AudioSource> audio;
  std::size_t sounds = 0;         // entries of its audio history already told
  hm::Ref<hm::HealthController> health;
  std::array<float, 2> hp{};      // current, max
  hm::Ref<hm::CharacterAttack> attack;  // what it shoots and throws
};

// An arrow or a thrown body in flight. The attack keeps them as data, not as objects of the
// scene; the view shows each as an object of its own, keyed "SHOOTER/(arrow N)" by the
// shooter's count of its shots, from the shot to its end.
struct ViewShot {
  std::string key;
  hm::Ref<hm::CharacterAttack> from;
  std::uint32_t serial = 0;
  ViewKind kind = ViewKind::Arrow;
  Pose pose{};  // where it is, turned along its flight
};

// What changed in one frame, as indices into the table (and into its shots); reused from
// frame to frame.
struct ViewChanges {
  bool sceneChanged = false;  // a new scene (or the table was rebuilt): send it whole
  std::vector<std::string> removed;  // keys of objects and shots gone, told before what came
  std::vector<std::size_t> added;    // objects made during the scene (a copy), whole
  std::vector<std::size_t> shotsAdded, shotPoses;  // into Shots()
  std::vector<std::size_t> poses, shown, hidden, labels, controls, sliders, images, health;
  std::vector<std::pair<std::size_t, std::string>> sounds;  // object, clip
  std::vector<std::string> pages;
  bool advertChanged = false;
  bool statusChanged = false;
  bool Empty() const {
    return !sceneChanged && removed.empty() && added.empty() && shotsAdded.empty() && shotPoses.empty() &&
           poses.empty() && shown.empty() && hidden.empty() && labels.empty() && controls.empty() &&
           sliders.empty() && images.empty() && health.empty() && sounds.empty() && pages.empty() &&
           !advertChanged && !statusChanged;
  }
  void Clear();
};

class ViewState {
 public:
  // `registry` names the door's type; both outlive the view.
  ViewState(hm::Engine& engine, const hm::ComponentRegistry& registry);

  // Compares the game with what was last sent, writing what differs into `changes` and
  // taking the new values as sent. `status` is asked for only on a frame where something
  // else changed (it is the status line, which follows the labels and the advert).
  template <class StatusFn>
  void Update(ViewChanges& changes, StatusFn&& status) {
    changes.Clear();
    Collect(changes);
    if (!changes.Empty()) {
      std::string now = status();
      if (now != status_) {
        status_ = std::move(now);
        changes.statusChanged = true;
      }
    }
  }

  const std::vector<ViewObject>& Objects() const { return objects_; }
  const std::vector<ViewShot>& Shots() const { return shots_; }
  int SceneIndex() const { return sceneIndex_; }
  const std::string& SceneName() const { return sceneName_; }
  std::int64_t Frame() const;
  // "interstitial", "rewarded" or "" when no advert is on screen.
  const char* Advert() const;
  const std::string& Status() const { return status_; }
  // The object a page names by its key, or nullptr.
  const ViewObject* Find(std::string_view key) const;

 private:
  void Collect(ViewChanges& changes);
  void Rebuild();
  // Objects gone or made during the scene: told one by one; false when the table must be
  // made again and sent whole instead.
  bool Refresh(ViewChanges& changes);
  void Reindex();
  void CollectShots(ViewChanges* changes);
  void Track(hm::SceneObject& o, const std::string& parentKey);
  bool ReadPose(ViewObject& v);

  hm::Engine& engine_;
  const hm::ComponentRegistry& registry_;
  std::vector<ViewObject> objects_;
  std::vector<std::size_t> watched_;  // the entries a frame compares: all but plain objects
  std::vector<std::size_t> shooters_;  // the entries with an attack
  std::vector<ViewShot> shots_;
  int sceneIndex_ = -2;
  std::string sceneName_;
  const void* scene_ = nullptr;
  std::uint64_t objectsMade_ = 0;
  std::size_t pagesSent_ = 0;
  int advert_ = 0;  // 0 none, 1 interstitial, 2 rewarded video
  std::string status_;
};

}  // namespace hollowmere
