// Component registry: every component type, game or platform, by its type name,
// with its described fields and operations reachable by name. Filled once at start
// (app/ registers the game's types); read by the scene loader and session scripts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Component.h"

namespace hm {

class SceneObject;

// Finds scene objects by their scene-file id while fields are set or calls made.
class ObjectLookup {
 public:
  virtual ~ObjectLookup() = default;
  virtual SceneObject* FindObject(std::string_view id) const = 0;
};

// What kind of value a field or an argument takes, for validation and messages.
struct ValueKind {
  std::string name;  // "int", "float", "bool", "text", "object", "transform", "component MyX",
                     // "audio clip", "sprite", "layer mask", "event", "list of ...", ...
};

class ComponentType {
 public:
  struct Field {
    std::string name;
    ValueKind kind;
    // Sets the field from its scene-file JSON form; returns an error text, empty on success.
    std::function<std::string(Component&, const nlohmann::json&, const ObjectLookup&)> set;
    // Checks a JSON value without a component (validation before anything exists).
    std::function<std::string(const nlohmann::json&, const ObjectLookup&)> check;
    // The field's value in the same JSON form (references as object ids, null when empty).
    std::function<nlohmann::json(const Component&)> get;
  };
  struct Operation {
    std::string name;
    std::vector<ValueKind> parameters;
    // Checks arguments given as JSON (count and kinds); error text, empty when fine.
    std::function<std::string(const std::vector<nlohmann::json>&, const ObjectLookup&)> check;
    // Calls the operation; error text, empty when the call was made.
    std::function<std::string(Component&, const std::vector<nlohmann::json>&, const ObjectLookup&)> call;
  };

  const std::string& Name() const { return name_; }
  std::unique_ptr<Component> Create() const { return create_(); }
  bool Is(const Component& c) const { return is_(c); }
  const Field* FindField(std::string_view name) const;
  const Operation* FindOperation(std::string_view name) const;
  const std::vector<Field>& Fields() const { return fields_; }
  const std::vector<Operation>& Operations() const { return operations_; }
  // The authoring faults the type declares for a configured component (empty when clean).
  std::vector<std::string> CheckAuthoring(const Component& c) const;

 private:
  friend class ComponentRegistry;
  std::string name_;
  std::function<std::unique_ptr<Component>()> create_;
  std::function<bool(const Component&)> is_;
  std::function<std::vector<std::string>(const Component&)> authoring_;
  std::vector<Field> fields_;
  std::vector<Operation> operations_;
};

class ComponentRegistry {
 public:
  // T must be default constructible and described with BOOST_DESCRIBE_STRUCT (public
  // fields and operations). If T has `void CheckAuthoring(std::vector<std::string>&) const`,
  // it is the type's authoring check.
  template <class T>
  ComponentType& Register(std::string name);

  const ComponentType* Find(std::string_view name) const;
  // The registered type of `c` itself (its most derived registered type).
  const ComponentType* TypeOf(const Component& c) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
  std::map<std::type_index, ComponentType*> byType_;
};

// The platform's own components (labels, controls, audio, animator, kits).
void RegisterPlatformComponents(ComponentRegistry& registry);

}  // namespace hm

#include "scene/RegistryImpl.h"  // the Register<T> template
