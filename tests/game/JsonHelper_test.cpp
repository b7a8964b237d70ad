// JsonHelper: the catalogue's text format, read and written.
#include <gtest/gtest.h>

#include "MoreGames/Scripts/GameData.h"
#include "MoreGames/Scripts/JsonHelper.h"

namespace hollowmere {
namespace {



// Writes two entries as compact and as indented text, reads both back to the same names, then
// checks the message for a member of the wrong type.
TEST(JsonHelper, WritesWhatItReads) {
  const std::vector<GameData> games = {{"A \"quoted\"", "https://a.invalid/", "https://a.invalid/i.png"}, {"B", "", ""}};
  const std::string compact = JsonHelper::ToJson(games);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this pins the member
  // order and the escaped quotes.
  EXPECT_EQ(compact.rfind(R"({"Items":[{"GameName":"A \"quoted\"","GameUrl":"https://a.invalid/")", 0), 0u) << compact;
  const std::string pretty = JsonHelper::ToJson(games, true);
  EXPECT_NE(pretty.find("\n    \"Items\""), std::string::npos) << pretty;
  for (const std::string& text : {compact, pretty}) {
    auto back = JsonHelper::FromJson<GameData>(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].GameName, "A \"quoted\"");
    EXPECT_EQ((*back)[1].GameName, "B");
  }
  // The empty first item is accepted, so the error names index 1, counted from zero.
  EXPECT_EQ(JsonHelper::FromJson<GameData>(R"({"Items": [{}, {"GameUrl": []}]})").Why(),
            "Items[1].GameUrl: expected a text, got a list");
}

}  // namespace
}  // namespace hollowmere
