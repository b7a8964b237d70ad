// Text: any JSON string.
#include "scene/CodecSupport.h"

namespace hm::detail {

std::string Codec<std::string>::Kind() { return "text"; }
// Only the JSON type matters, so an empty string passes.
void Codec<std::string>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_string()) sink.Add("expected text (a JSON string), " + Got(j));
}
Status Codec<std::string>::Read(std::string& out, const Json& j, const ValueContext&) {
  // Throws on a value that is not a string, so Check has to pass first.
  out = j.get<std::string>();
  return {};
}
Json Codec<std::string>::Write(const std::string& value) { return value; }

}  // namespace hm::detail
