// A rotation: {"angle": degrees, "axis": [x, y, z]}.
#include "scene/CodecSupport.h"

#include <algorithm>
#include <cmath>

namespace hm::detail {

// The axis as given, or scaled to a length that normalizing can take: the squared
// length of [3e38, 0, 0] overflows, that of [1e-30, 0, 0] is below any threshold,
// yet both name a direction. Zero only when every coordinate is.
Vec3 UsableAxis(Vec3 axis) {
  const float largest = std::max({std::abs(axis.x), std::abs(axis.y), std::abs(axis.z)});
  if (largest == 0) return {};
  const float length = axis.Length();
  if (std::isfinite(length) && length > 1e-6f) return axis;
  return axis / largest;
}

std::string Codec<Quat>::Kind() { return "rotation"; }
void Codec<Quat>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_object() || !j.contains("angle") || !j.contains("axis")) {
    sink.Add("expected a rotation {\"angle\": degrees, \"axis\": [x, y, z]}, " + Got(j));
    return;
  }
  for (const auto& [key, value] : j.items())
    if (key != "angle" && key != "axis")
      sink.Member(key).Add("unknown key in a rotation (it has \"angle\" and \"axis\")");
  CheckNumber(j["angle"], sink.Member("angle"), "an angle in degrees");
  const std::size_t before = sink.Count();
  CheckVec3(j["axis"], sink.Member("axis"), "an axis");
  if (sink.Count() == before && UsableAxis(ReadVec3(j["axis"])) == Vec3{})
    sink.Member("axis").Add("the axis is zero; any direction will do for an angle of 0");
}
Status Codec<Quat>::Read(Quat& out, const Json& j, const ValueContext&) {
  out = Quat::AngleAxis(j["angle"].get<float>(), UsableAxis(ReadVec3(j["axis"])));
  return {};
}
Json Codec<Quat>::Write(const Quat& q) {
  float angle = 0;
  Vec3 axis;
  q.ToAngleAxis(angle, axis);
  return Json{{"angle", angle}, {"axis", Codec<Vec3>::Write(axis)}};
}

}  // namespace hm::detail
