// A layer mask: a list of layers from 0 to 31.
#include "scene/CodecSupport.h"

namespace hm::detail {

std::string Codec<LayerMask>::Kind() { return "layer mask"; }
void Codec<LayerMask>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  // A bare number is the bits themselves: 5 selects layers 0 and 2, the same mask as the list [0,
  // 2].
  if (j.is_number_integer()) {
    if (!IsWholeIn(j, 0, UINT32_MAX)) sink.Add(j.dump() + " is not a 32-bit layer mask (0 to 4294967295)");
    return;
  }
  if (!j.is_array()) {
    sink.Add("expected a layer mask (a list of layers 0 to 31, or a bit mask), " + Got(j));
    return;
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& layer = j[i];
    if (!IsWholeIn(layer, 0, 31)) sink.Entry(i, "layer").Add("a layer is a whole number from 0 to 31, " + Got(layer));
  }
}
Status Codec<LayerMask>::Read(LayerMask& out, const Json& j, const ValueContext&) {
  if (j.is_number_integer()) {
    out.bits = static_cast<std::uint32_t>(j.get<std::uint64_t>());
    return {};
  }
  out.bits = 0;
  // Relies on Check having kept each layer within 0 to 31, since a shift by 32 or more is
  // undefined. A layer given twice sets the same bit again, and an empty list leaves the mask 0.
  for (const Json& layer : j) out.bits |= 1u << layer.get<unsigned>();
  return {};
}
// The result is a list in ascending order even when the mask was read from a number.
Json Codec<LayerMask>::Write(const LayerMask& mask) {
  Json layers = Json::array();
  for (int layer = 0; layer < 32; ++layer)
    if (mask.Has(layer)) layers.push_back(layer);
  return layers;
}

}  // namespace hm::detail
