// The JSON form of field and argument values: the codec interface every value kind
// implements, and what codecs share (fault collection, messages). Included through
// scene/Registry.h; not for direct use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/Event.h"
#include "core/Math.h"
#include "core/Ref.h"
#include "core/Status.h"
#include "core/SceneObject.h"
#include "core/Assets.h"
#include "scene/Registry.h"

namespace hm {

class Log;

namespace detail {

using Json = nlohmann::json;

struct ValueContext {
  const ObjectLookup& lookup;
  const ComponentRegistry* registry;  // for event wiring; null where events cannot occur
  Log* log;                           // where wired actions report a target that is gone
};

// Collects faults of a value, tracking where inside it they are, as a JSON pointer
// (for the line) and as words (for the message). Where is spelt out only when a fault
// is added: a sink for an entry or member refers to its parent's, so it is used
// while that one lives (as an argument, or a local beside it), never kept.
class FaultSink {
 public:
  explicit FaultSink(std::vector<ValueFault>& out) : out_(&out) {}
  void Add(std::string message) const { AddAt({}, std::move(message)); }
  void AddAt(std::string_view atSuffix, std::string message) const;
  FaultSink Entry(std::size_t index, std::string_view noun = "entry") const {
    return FaultSink(out_, this, noun, index);
  }
  FaultSink Member(std::string_view key) const { return FaultSink(out_, this, key); }
  std::size_t Count() const { return out_->size(); }

 private:
  FaultSink(std::vector<ValueFault>* out, const FaultSink* parent, std::string_view noun, std::size_t index)
      : out_(out), parent_(parent), name_(noun), index_(index), entry_(true) {}
  FaultSink(std::vector<ValueFault>* out, const FaultSink* parent, std::string_view key)
      : out_(out), parent_(parent), name_(key) {}
  void Spell(std::string& at, std::string& where) const;
  std::vector<ValueFault>* out_;
  const FaultSink* parent_ = nullptr;
  std::string_view name_;  // the entry's noun or the member's key
  std::size_t index_ = 0;
  bool entry_ = false;
};

// A JSON integer (not 3.0) within lo..hi.
bool IsWholeIn(const Json& j, std::int64_t lo, std::int64_t hi);
// "got 1.5", "got a list", ... for messages.
std::string Got(const Json& j);
std::string ShortTypeName(const std::type_info& type);
std::string Join(const std::vector<ValueFault>& faults);
// Ok when there are no faults, else a failure whose reason is them joined.
Status AllOf(const std::vector<ValueFault>& faults);
Log* LogOf(const Component& c);
std::string ArgumentCountMessage(std::size_t expected, std::size_t given, const std::vector<ValueKind>& kinds);
// Runs a bound operation; an exception becomes the failure's reason.
Status CallGuarded(const std::function<void(Component&)>& bound, Component& c);

using Matcher = std::function<bool(const Component&)>;
// Reference forms: null, "id", or (components only) {"object": "id", "index": n}.
void CheckRef(const Json& j, const ValueContext& ctx, const FaultSink& sink, const Matcher* matches,
              const std::string& kind, const std::string& typeName);
// The target found (none for null), or why there is none.
struct ResolvedRef {
  SceneObject* object = nullptr;
  Component* component = nullptr;
};
Result<ResolvedRef> ResolveRef(const Json& j, const ObjectLookup& lookup, const Matcher* matches,
                               const std::string& typeName);
Json ObjectJson(const SceneObject* o);
Json ComponentJson(const Component* c, const Matcher& matches);

// What a reference kind knows of its target, made once per kind: its names for
// messages and, for components, which ones it accepts. The reference codec's work,
// compiled here once rather than per target type.
class RefTarget {
 public:
  enum class Form { Object, Transform, Component };
  // An object or transform reference.
  explicit RefTarget(Form form);
  // A reference to a component of `type`, which `is` tells apart.
  RefTarget(const std::type_info& type, bool (*is)(const Component&));
  const std::string& Kind() const { return kind_; }
  const std::string& TypeName() const { return typeName_; }
  const Matcher* Matches() const { return form_ == Form::Component ? &matches_ : nullptr; }
  void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) const;
  // The object (and for a component reference, the component) `j` names; both null
  // for null. A transform reference gets the object.
  Result<ResolvedRef> Resolve(const Json& j, const ValueContext& ctx) const;
  Json Write(const SceneObject* object, const Component* component) const;

 private:
  Form form_;
  std::string typeName_;  // empty for objects and transforms
  std::string kind_;
  Matcher matches_;
};

// Every supported kind has: kTag, Kind() for messages, Check() listing every fault
// without touching anything, Read() (called only after Check found nothing) and Write().
// Each kind's codec lives in a file of its own (scene/<Kind>Codec.*).
template <class X>
struct Codec {
  static_assert(sizeof(X) == 0,
                "this field or parameter type cannot be set from a scene file; supported: bool, std::int32_t, "
                "float, std::string, hm::Vec3, hm::Quat, hm::Ref<SceneObject|Transform|component>, "
                "hm::AudioClip, hm::AnimationClip, hm::Sprite, hm::LayerMask, hm::Event, a struct described "
                "with BOOST_DESCRIBE_STRUCT, an enum described with BOOST_DESCRIBE_ENUM, and std::vector of "
                "any of these. Leave other members out of "
                "the BOOST_DESCRIBE_STRUCT list.");
};

#define HM_SCENE_CODEC(Type, tag)                                                     \
  template <>                                                                         \
  struct Codec<Type> {                                                                \
    static constexpr ValueTag kTag = ValueTag::tag;                                   \
    static std::string Kind();                                                        \
    static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink); \
    static Status Read(Type& out, const Json& j, const ValueContext& ctx);            \
    static Json Write(const Type& value);                                             \
  };

HM_SCENE_CODEC(bool, Bool)
HM_SCENE_CODEC(std::int32_t, Int)
HM_SCENE_CODEC(float, Float)
HM_SCENE_CODEC(std::string, Text)
HM_SCENE_CODEC(Vec3, Vector)
HM_SCENE_CODEC(Quat, Rotation)
HM_SCENE_CODEC(AudioClip, AudioClip)
HM_SCENE_CODEC(AnimationClip, AnimationClip)
HM_SCENE_CODEC(Sprite, Sprite)
HM_SCENE_CODEC(LayerMask, LayerMask)
HM_SCENE_CODEC(Event, Event)
#undef HM_SCENE_CODEC

}  // namespace detail
}  // namespace hm
