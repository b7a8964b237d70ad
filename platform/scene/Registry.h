// Component registry: every component type, game or platform, by its type name,
// with its described fields and operations reachable by name. Filled once at start
// (runtime/ registers the platform's types, game/ its own); read by the scene loader and session scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "core/Component.h"
#include "core/Event.h"
#include "core/Status.h"

namespace hm {

class Engine;
class SceneObject;
class ComponentType;

// Finds scene objects by their scene-file id while fields are set or calls made.
class ObjectLookup {
 public:
  virtual ~ObjectLookup() = default;
  virtual SceneObject* FindObject(std::string_view id) const = 0;
  // Whether `id` names an object. While a file is validated its objects do not
  // exist yet, so the loader answers from the file instead of FindObject.
  virtual bool HasObject(std::string_view id) const { return FindObject(id) != nullptr; }
  // How many of the object's components `matches` accepts; -1 when there is no such object.
  virtual int CountComponents(std::string_view id, const std::function<bool(const Component&)>& matches) const;
  // Told of every call that event wiring binds, with its fixed arguments; the
  // content check uses it to let the target judge them.
  virtual void Wired(const ComponentType& /*type*/, Component& /*target*/, const std::string& /*operation*/,
                     const std::vector<nlohmann::json>& /*args*/) const {}
};

// The engine's loaded scenes (kept scene included), by object id: for session scripts and tools.
class EngineObjectLookup : public ObjectLookup {
 public:
  explicit EngineObjectLookup(const Engine& engine) : engine_(&engine) {}
  SceneObject* FindObject(std::string_view id) const override;

 private:
  const Engine* engine_;
};

// The kinds of value a field or an argument can take, one codec each.
enum class ValueTag {
  Bool,
  Int,
  Float,
  Text,
  Vector,
  Rotation,
  Object,
  Transform,
  Component,
  AudioClip,
  AnimationClip,
  Sprite,
  LayerMask,
  Event,
  Enum,
  Record,
  List,
};

// What kind of value a field or an argument takes: the tag for code to test, the
// name for messages.
struct ValueKind {
  ValueTag tag;
  std::string name;  // "int", "float", "bool", "text", "object", "transform", "component MyX",
                     // "audio clip", "sprite", "layer mask", "event", "list of ...", ...
};

// One thing wrong with a JSON value; `at` is a JSON pointer below the value itself
// ("" for the value, "/2/args/0" inside it) so the loader can name the line.
struct ValueFault {
  std::string at;
  std::string message;
};

class ComponentRegistry;

namespace detail {
struct ValueOps;
struct ParamOps;
}  // namespace detail

class ComponentType {
 public:
  struct Field {
    std::string name;
    ValueKind kind;
    // Sets the field from its scene-file JSON form: ok, or why not (its faults joined).
    // The component must be attached to an object (event wiring logs through its engine).
    // On a failure the field is left as it was.
    std::function<Status(Component&, const nlohmann::json&, const ObjectLookup&)> set;
    // Checks a JSON value without a component (validation before anything exists).
    std::function<Status(const nlohmann::json&, const ObjectLookup&)> check;
    // The field's value in the same JSON form (references as object ids, null when empty).
    std::function<nlohmann::json(const Component&)> get;
    // Every fault of a JSON value, not only the first (what `check` joins into one reason):
    // a list, as the loader names each one's line.
    std::function<std::vector<ValueFault>(const nlohmann::json&, const ObjectLookup&)> faults;
    // For event fields only: the event itself, so that a tester can fire a kit's event.
    std::function<Event*(Component&)> event;
  };
  struct Operation {
    // The operation with its arguments fixed, called on a component of the type.
    using Bound = std::function<void(Component&)>;
    std::string name;
    std::vector<ValueKind> parameters;
    // Checks arguments given as JSON (count and kinds): ok, or why not.
    std::function<Status(const std::vector<nlohmann::json>&, const ObjectLookup&)> check;
    // Calls the operation: ok when the call was made, or why not.
    std::function<Status(Component&, const std::vector<nlohmann::json>&, const ObjectLookup&)> call;
    // Every fault of an argument list; `at` is "/n" for argument n, "" for the count.
    std::function<std::vector<ValueFault>(const std::vector<nlohmann::json>&, const ObjectLookup&)> faults;
    // Resolves the arguments once (references become weak refs) into the bound call, or
    // says why they do not resolve.
    std::function<Result<Bound>(const std::vector<nlohmann::json>&, const ObjectLookup&)> bind;
    // "Fire(int)"
    std::string Signature() const;
  };

  // A value the type keeps once for every instance (class-level), read through any
  // instance: `expect field` reads it as it reads a field; no scene sets it.
  struct ClassValue {
    std::string name;
    ValueKind kind;
    std::function<nlohmann::json(const Component&)> get;
  };

  const std::string& Name() const { return name_; }
  std::unique_ptr<Component> Create() const { return create_(); }
  bool Is(const Component& c) const { return is_(c); }
  const Field* FindField(std::string_view name) const;
  const Operation* FindOperation(std::string_view name) const;
  const std::vector<Field>& Fields() const { return fields_; }
  const std::vector<Operation>& Operations() const { return operations_; }
  const std::vector<ClassValue>& ClassValues() const { return classValues_; }
  const ClassValue* FindClassValue(std::string_view name) const;
  // Adds a class-level value of kind V; `get(const Component&)` returns it as a V.
  template <class V, class Get>
  ComponentType& AddClassValue(std::string name, Get get);
  // What the type's declared rules (core/Rules.h) check, made when it registers.
  struct Rules {
    // In the order declared, its own CheckAuthoring among them where it stands.
    std::vector<std::function<void(const Component&, std::vector<std::string>&)>> authoring;
    struct Argument {
      std::string operation;  // as registered
      std::size_t index;
      std::int64_t min, max;
      std::string message;  // "{}" is the value found, a second "{}" the length of `length`'s list
      std::function<std::size_t(const Component&)> length;  // the list indexed; max is its last entry
      // The type's own judgement instead of a range, when set.
      std::function<void(const Component&, std::int64_t, std::vector<std::string>&)> judge;
    };
    std::vector<Argument> wired;
  };

  // The authoring faults the type declares for a configured component (empty when clean).
  std::vector<std::string> CheckAuthoring(const Component& c) const;
  // The faults the type declares for a wired call of one of its operations with
  // fixed arguments (an index beyond the list it indexes, for one).
  std::vector<std::string> CheckWiredCall(const Component& c, std::string_view operation,
                                          const std::vector<nlohmann::json>& args) const;
  // A default-made component of this type attached to nothing: answers kind questions
  // ("is it a T?") while a file is validated. Made on first use, lives with the registry.
  const Component& Sample() const;
  const ComponentRegistry& Registry() const { return *registry_; }

 private:
  friend class ComponentRegistry;
  std::string name_;
  std::function<std::unique_ptr<Component>()> create_;
  std::function<bool(const Component&)> is_;
  std::function<std::vector<std::string>(const Component&)> authoring_;
  Rules rules_;
  std::vector<Field> fields_;
  std::vector<Operation> operations_;
  std::vector<ClassValue> classValues_;
  const ComponentRegistry* registry_ = nullptr;  // event fields resolve type names through it
  mutable std::unique_ptr<Component> sample_;
};

class ComponentRegistry {
 public:
  ComponentRegistry() = default;
  // Types point back at their registry, so a move re-points them.
  ComponentRegistry(ComponentRegistry&& other) noexcept;
  ComponentRegistry& operator=(ComponentRegistry&& other) noexcept;

  // T must be default constructible and described with BOOST_DESCRIBE_STRUCT (public
  // fields and operations). The rules T declares (`AuthoringRules`, core/Rules.h) are its
  // authoring check and judge the arguments of wired calls to it; without rules, its
  // `void CheckAuthoring(std::vector<std::string>&) const`, when it has one, is the check.
  template <class T>
  ComponentType& Register(std::string name);

  const ComponentType* Find(std::string_view name) const;
  // The registered type of `c` itself (its most derived registered type).
  const ComponentType* TypeOf(const Component& c) const;
  std::vector<std::string> Names() const;

 private:
  // What Register<T> instantiates hands these plain function pointers; they build
  // the type's std::functions (scene/Registration.cpp).
  struct TypeFunctions {
    std::unique_ptr<Component> (*create)();
    bool (*is)(const Component&);
    void (*authoring)(const Component&, std::vector<std::string>&);  // null: none
  };
  ComponentType& AddType(std::string name, const std::type_info& type, const TypeFunctions& functions);
  static void AddField(ComponentType& type, const char* name, const detail::ValueOps& ops,
                       void* (*at)(Component&));
  static void AddOperation(ComponentType& type, const char* name, const detail::ParamOps& params,
                           void (*invoke)(Component&, void*));

  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
  std::map<std::type_index, ComponentType*> byType_;
};

}  // namespace hm
