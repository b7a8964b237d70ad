// Single-instance bases: a component type reached from anywhere through T::Instance(engine).
// The slot is class-level, one per concrete T and engine (so a test's new engine starts with
// it empty), and reads empty once its component is gone.
#pragma once

#include "core/Component.h"
#include "core/Engine.h"
#include "core/Ref.h"
#include "core/SceneObject.h"

namespace hollowmere {

// The newest component of T registers itself.
template <class T>
class StaticInstance : public hm::Component {
 public:
  static T* Instance(hm::Engine& engine) { return Slot(engine).get(); }

 protected:
  StaticInstance() = default;
  void OnCreate() override { Slot(this->GetEngine()) = dynamic_cast<T*>(this); }

 private:
  struct Held {
    hm::Ref<T> ref;
  };
  static hm::Ref<T>& Slot(hm::Engine& engine) { return engine.Scoped<Held>().ref; }
};

// One instance stays: a component created while another is registered removes its object.
template <class T>
class Singleton : public StaticInstance<T> {
 protected:
  Singleton() = default;
  void OnCreate() override {
    if (StaticInstance<T>::Instance(this->GetEngine())) {
      this->Object().Destroy();  // a duplicate; removed at the end of this frame
      return;
    }
    StaticInstance<T>::OnCreate();
  }
};

// As Singleton, and the survivor's object is kept across scene loads.
template <class T>
class PersistentSingleton : public Singleton<T> {
 protected:
  PersistentSingleton() = default;
  void OnCreate() override {
    Singleton<T>::OnCreate();
    this->Object().KeepAcrossLoads();
  }
};

}  // namespace hollowmere
