// A number that fits a float.
#include "scene/CodecSupport.h"

#include <cmath>

namespace hm::detail {

std::string Codec<float>::Kind() { return "float"; }
void Codec<float>::Check(const Json& j, const ValueContext&, const FaultSink& sink) { CheckNumber(j, sink, "float"); }
Status Codec<float>::Read(float& out, const Json& j, const ValueContext&) {
  out = j.get<float>();
  return {};
}
// JSON has no way to write NaN or an infinity, so a value that is not finite becomes null instead
// of a number.
Json Codec<float>::Write(const float& value) { return std::isfinite(value) ? Json(value) : Json(); }

}  // namespace hm::detail
