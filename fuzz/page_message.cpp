// A web page's message to the game, as the web view reads it; and any text as the view
// writes it back in a refusal, which must stay one valid JSON text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ViewProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const hm::Result<hollowmere::PageMessage> read = hollowmere::ReadPageMessage(text);
  const std::string& why = read.Why();
  if (read) {
    const hollowmere::PageMessage& m = *read;
    using T = hollowmere::PageMessage::Type;
    if ((m.type == T::Click || m.type == T::Slide) && (m.key.empty() || m.key.size() > hollowmere::kMaxPageKey))
      std::abort();
    if (!(std::fabs(m.moveX) <= 1 && std::fabs(m.moveY) <= 1)) std::abort();
    if (!(std::fabs(m.lookYaw) <= hollowmere::kMaxLookStep && std::fabs(m.lookPitch) <= hollowmere::kMaxLookStep))
      std::abort();
    if (m.type == T::Slide && !std::isfinite(m.value)) std::abort();
  }
  hollowmere::ViewWriter writer;
  const auto& refusal = writer.Refused(why.empty() ? text : std::string_view(why));
  if (!nlohmann::json::accept(refusal)) std::abort();
  return 0;
}
