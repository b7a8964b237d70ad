// Libraries opened when first needed rather than linked: loading them (and what they link) at
// launch costs a run that never uses them. The web layer's codecs and HTTP client, and the
// app's scene pictures, open theirs through it.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "core/Status.h"

namespace hm::web_internal {

// One library, opened once per process and kept for the rest of it; `Usable()` is ok when every
// function asked for was found, and says why it cannot be used otherwise.
class LateLibrary {
 public:
  // `soname` is the file the loader looks for; `what` names it in an error ("the PNG library").
  LateLibrary(const char* soname, const char* what) : what_(what) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      usable_ = Status::Fail(what_ + " cannot be loaded: " + (why ? why : soname));
    }
  }
  LateLibrary(const LateLibrary&) = delete;
  LateLibrary& operator=(const LateLibrary&) = delete;

  // Sets `slot` to the function `name` (null when the library or the function is missing).
  template <class F>
  void Bind(F& slot, const char* name) {
    static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>);
    void* fn = handle_ ? dlsym(handle_, name) : nullptr;
    if (!fn && usable_) usable_ = Status::Fail(what_ + " has no " + name);
    slot = reinterpret_cast<F>(fn);
  }

  const Status& Usable() const { return usable_; }

 private:
  Status usable_;
  std::string what_;
  void* handle_ = nullptr;
};

}  // namespace hm::web_internal
