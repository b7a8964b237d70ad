// The more-games catalogue text, as the remote switch "JsonText" delivers it, read
// and written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MoreGames/Scripts/GameData.h"
#include "MoreGames/Scripts/JsonHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto games = hollowmere::JsonHelper::FromJson<hollowmere::GameData>(text);
  if (!games) {
    if (games.Why().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  // What was read writes back to a text that reads the same.
  auto again = hollowmere::JsonHelper::FromJson<hollowmere::GameData>(hollowmere::JsonHelper::ToJson(*games, true));
  if (!again || again->size() != games->size()) std::abort();
  return 0;
}
