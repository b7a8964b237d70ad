// true or false.
#include "scene/CodecSupport.h"

namespace hm::detail {

std::string Codec<bool>::Kind() { return "bool"; }
// Only a JSON boolean passes; 0, 1 and "true" are faults.
void Codec<bool>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_boolean()) sink.Add("expected bool (true or false), " + Got(j));
}
Status Codec<bool>::Read(bool& out, const Json& j, const ValueContext&) {
  // get<bool>() throws on another JSON type, so Check must have passed first.
  out = j.get<bool>();
  return {};
}
Json Codec<bool>::Write(const bool& value) { return value; }

}  // namespace hm::detail
