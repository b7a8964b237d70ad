/*
 * Makes the component arena on first request; the destructor releases it instead of deleting it.
 */
#include "core/Scene.h"

#include "core/detail/ComponentArena.h"

namespace hm {

Scene::~Scene() {
  if (arena_) arena_->Release();
}

detail::ComponentArena& Scene::Arena() {
  if (!arena_) arena_ = new detail::ComponentArena;
  return *arena_;
}

}  // namespace hm
