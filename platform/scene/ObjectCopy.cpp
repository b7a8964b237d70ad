#include "scene/ObjectCopy.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <memory>
#include <vector>

#include "core/Engine.h"
#include "core/SceneObject.h"

namespace hm {

namespace {

// Ids of the original's subtree name the copy's objects; all others the engine's.
class CopyLookup : public ObjectLookup {
 public:
  explicit CopyLookup(const Engine& engine) : engine_(engine) {}
  SceneObject* FindObject(std::string_view id) const override {
    if (auto it = copies_.find(id); it != copies_.end()) return it->second;
    return engine_.FindObject(id);
  }
  std::map<std::string, SceneObject*, std::less<>> copies_;

 private:
  EngineObjectLookup engine_;
};

struct Pair {
  SceneObject* original;
  SceneObject* copy;
};

// The place of a new copy of `original` under `parent`: the smallest n that no copy of it
// still there holds, so the first entry of a panel is #1 whatever was copied before, elsewhere
// or into the same panel before it was emptied.
long FreePlace(const SceneObject& original, const SceneObject& parent) {
  std::set<long> taken;
  const std::string prefix = (original.id.empty() ? original.name : original.id) + "#";
  for (const auto& child : parent.Children()) {
    if (child->IsDestroyPending()) continue;
    const std::string& key = original.id.empty() ? child->name : child->id;
    if (!key.starts_with(prefix)) continue;
    long n = 0;
    const char* first = key.data() + prefix.size();
    const auto [end, ec] = std::from_chars(first, key.data() + key.size(), n);
    if (ec == std::errc() && end == key.data() + key.size() && n > 0) taken.insert(n);
  }
  long n = 1;
  while (taken.count(n)) ++n;
  return n;
}

Result<ObjectCopy> CopyTree(Engine& engine, const ComponentRegistry& registry, SceneObject& original,
                            SceneObject& parent) {
  if (original.IsDestroyPending() || parent.IsDestroyPending())
    return Status::Fail("cannot copy into or from an object that is being destroyed");
  for (SceneObject* p = &parent; p; p = p->Parent())
    if (p == &original) return Status::Fail("cannot copy an object into itself");
  std::string faults;  // what could not be carried over, "; " between them
  const std::string suffix = "#" + std::to_string(FreePlace(original, parent));
  CopyLookup lookup(engine);
  std::vector<Pair> pairs;
  // The root stays hidden until everything is set, so no step sees a half-made copy.
  // A copy of an object with no id is told from its siblings by its name.
  SceneObject& root = engine.CreateObject(original.id.empty() ? original.name + suffix : original.name, &parent);
  root.Hide();
  std::vector<Pair> stack{{&original, &root}};
  while (!stack.empty()) {
    Pair p = stack.back();
    stack.pop_back();
    pairs.push_back(p);
    SceneObject& c = *p.copy;
    if (!p.original->id.empty()) {
      c.id = p.original->id + suffix;
      lookup.copies_[p.original->id] = &c;
    }
    c.layer = p.original->layer;
    c.GetTransform().SetLocalPosition(p.original->GetTransform().LocalPosition());
    c.GetTransform().SetLocalRotation(p.original->GetTransform().LocalRotation());
    if (&c != &root) c.SetShown(p.original->IsShown());
    const auto& children = p.original->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->get(), &engine.CreateObject((*it)->name, &c)});
  }
  // Components first, fields after: a field may name a component of a later object.
  std::vector<std::pair<const Component*, Component*>> components;
  for (const Pair& p : pairs) {
    for (const auto& oc : p.original->Components()) {
      const ComponentType* type = registry.TypeOf(*oc);
      if (!type) {
        faults += (faults.empty() ? "" : "; ") + std::string("a component of ") + p.original->name +
                  " is of no registered type and was not copied";
        continue;
      }
      std::unique_ptr<Component> created;
      {
        PlaceComponentsIn place(p.copy->GetScene());
        created = type->Create();
      }
      Component& made = p.copy->Attach(std::move(created));
      made.SetEnabled(oc->IsEnabled());
      components.emplace_back(oc.get(), &made);
    }
  }
  for (auto [from, to] : components) {
    const ComponentType& type = *registry.TypeOf(*from);
    for (const auto& field : type.Fields()) {
      nlohmann::json value;
      if (field.event) {
        const Event* event = field.event(const_cast<Component&>(*from));
        if (!event || event->wiring.empty()) continue;  // wired by code, or not at all
        value = nlohmann::json::parse(event->wiring, nullptr, false);
      } else {
        value = field.get(*from);
      }
      if (const Status set = field.set(*to, value, lookup); !set)
        faults += (faults.empty() ? "" : "; ") + type.Name() + "." + field.name + ": " + set.Why();
    }
  }
  if (original.IsShown()) root.Show();
  return ObjectCopy{&root, std::move(faults)};
}

}  // namespace

void InstallObjectCopier(Engine& engine, const ComponentRegistry& registry) {
  ObjectCopier::Of(engine).Install([&engine, &registry](SceneObject& original, SceneObject& parent) {
    return CopyTree(engine, registry, original, parent);
  });
}

}  // namespace hm
