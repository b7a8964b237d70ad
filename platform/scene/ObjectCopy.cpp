#include "scene/ObjectCopy.h"

#include <map>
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

SceneObject* CopyTree(Engine& engine, const ComponentRegistry& registry, SceneObject& original, SceneObject& parent,
                      long serial, std::string& error) {
  if (original.IsDestroyPending() || parent.IsDestroyPending()) {
    error = "cannot copy into or from an object that is being destroyed";
    return nullptr;
  }
  for (SceneObject* p = &parent; p; p = p->Parent())
    if (p == &original) {
      error = "cannot copy an object into itself";
      return nullptr;
    }
  const std::string suffix = "#" + std::to_string(serial);
  CopyLookup lookup(engine);
  std::vector<Pair> pairs;
  // The root stays hidden until everything is set, so no step sees a half-made copy.
  SceneObject& root = engine.CreateObject(original.name, &parent);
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
        error += (error.empty() ? "" : "; ") + std::string("a component of ") + p.original->name +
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
      if (std::string e = field.set(*to, value, lookup); !e.empty())
        error += (error.empty() ? "" : "; ") + type.Name() + "." + field.name + ": " + e;
    }
  }
  if (original.IsShown()) root.Show();
  return &root;
}

}  // namespace

void InstallObjectCopier(Engine& engine, const ComponentRegistry& registry) {
  // Counted per original, so the n-th copy of a template is "#n" whatever else was copied.
  auto serials = std::make_shared<std::map<std::string, long>>();
  ObjectCopier::Of(engine).Install([&engine, &registry, serials](SceneObject& original, SceneObject& parent,
                                                                    std::string& error) {
    return CopyTree(engine, registry, original, parent, ++(*serials)[original.id], error);
  });
}

}  // namespace hm
