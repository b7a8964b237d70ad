// A configuration server's answer body, as the remote configuration client reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kits/remote/OnlineRemoteConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto settings = hm::OnlineRemoteConfig::ParseAnswer(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!settings) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!settings->is_object()) std::abort();
  return 0;
}
