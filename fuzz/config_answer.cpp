// A configuration server's answer body, as the remote configuration client reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kits/remote/OnlineRemoteConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hm::Result<hm::json::Value> settings =
      hm::OnlineRemoteConfig::ParseAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!settings) return 0;  // a failure always says why: the result checks it
  if (!settings->is_object()) std::abort();
  return 0;
}
