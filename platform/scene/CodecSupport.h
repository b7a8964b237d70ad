// What the codecs of value kinds share, beyond scene/Codec.h: number, vector and
// asset checks. For the codec files of this folder only.
#pragma once

#include <string>
#include <string_view>

#include "scene/Codec.h"
#include "scene/Registry.h"
#include "scene/SceneError.h"  // Quoted

namespace hm::detail {

// Numbers that fit a float; JSON cannot write NaN or infinities, but 1e300 overflows.
bool FitsFloat(const Json& j);
void CheckNumber(const Json& j, const FaultSink& sink, std::string_view what);
void CheckVec3(const Json& j, const FaultSink& sink, std::string_view what);
// Only after CheckVec3 found nothing.
Vec3 ReadVec3(const Json& j);
void CheckAsset(const Json& j, const FaultSink& sink, const std::string& kind);

// An asset kind's codec: its name as text, or null for none.
#define HM_ASSET_CODEC(Type, kindName)                                                 \
  std::string Codec<Type>::Kind() { return kindName; }                                 \
  void Codec<Type>::Check(const Json& j, const ValueContext&, const FaultSink& sink) { \
    CheckAsset(j, sink, kindName);                                                     \
  }                                                                                    \
  Status Codec<Type>::Read(Type& out, const Json& j, const ValueContext&) {            \
    out = Type{j.is_string() ? j.get<std::string>() : std::string()};                  \
    return {};                                                                         \
  }                                                                                    \
  Json Codec<Type>::Write(const Type& value) { return value.name.empty() ? Json() : Json(value.name); }

}  // namespace hm::detail
