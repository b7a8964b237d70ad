// Weak references between scene objects and components: a Ref reads empty once
// its target is destroyed, so nothing holds a pointer that can dangle across frames.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "core/Check.h"

namespace hm {

// Base of everything a Ref may point at. The token outlives the target and is
// cleared by its destructor.
class Tracked {
 public:
  Tracked() : token_(std::make_shared<Tracked*>(this)) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() { *token_ = nullptr; }

  const std::shared_ptr<Tracked*>& LifeToken() const { return token_; }

 private:
  std::shared_ptr<Tracked*> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target) {
    if (target) token_ = target->LifeToken();
  }
  Ref(T& target) : Ref(&target) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return token_ && *token_ ? ptr_ : nullptr; }
  T* operator->() const {
    T* p = get();
    HM_CHECK(p, "a Ref is read through only where the code made sure it is not empty");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { *this = Ref(); }

 private:
  std::shared_ptr<Tracked*> token_;
  T* ptr_ = nullptr;
};

}  // namespace hm
