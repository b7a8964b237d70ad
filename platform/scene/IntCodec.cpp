// A whole number within the range of a 32-bit int.
#include "scene/CodecSupport.h"

namespace hm::detail {

std::string Codec<std::int32_t>::Kind() { return "int"; }
void Codec<std::int32_t>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  // A number written as 3.0 is held as a float by the parser, so it is refused here although its
  // value is whole.
  if (!j.is_number_integer()) {
    sink.Add("expected int (a whole number), " + Got(j));
    return;
  }
  if (!IsWholeIn(j, INT32_MIN, INT32_MAX))
    sink.Add(j.dump() + " is out of range for an int (-2147483648 to 2147483647)");
}
Status Codec<std::int32_t>::Read(std::int32_t& out, const Json& j, const ValueContext&) {
  // Taken at 64 bits and then narrowed; the range test in Check is what keeps the cast from
  // changing the value.
  out = static_cast<std::int32_t>(j.get<std::int64_t>());
  return {};
}
Json Codec<std::int32_t>::Write(const std::int32_t& value) { return value; }

}  // namespace hm::detail
