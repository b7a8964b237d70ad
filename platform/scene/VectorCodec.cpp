// A vector: [x, y, z].
#include "scene/CodecSupport.h"

namespace hm::detail {

std::string Codec<Vec3>::Kind() { return "vector"; }
void Codec<Vec3>::Check(const Json& j, const ValueContext&, const FaultSink& sink) { CheckVec3(j, sink, "a vector"); }
Status Codec<Vec3>::Read(Vec3& out, const Json& j, const ValueContext&) {
  // Read reports no fault of its own, so Check has to pass first.
  out = ReadVec3(j);
  return {};
}
// The same order that Read takes, so a written vector reads back.
Json Codec<Vec3>::Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }

}  // namespace hm::detail
