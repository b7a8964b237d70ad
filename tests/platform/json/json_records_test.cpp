// Reading JSON text from outside: the same values, in the same order, as the library's own
// ordered reading gives, and an object of as many members as fit in an answer read whole.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "ManyMembers.h"
#include "json/JsonRecords.h"

namespace hm {
namespace {

TEST(JsonParse, GivesWhatTheLibrarysOwnOrderedReadingGives) {
  const char* texts[] = {
      R"({"b": 1, "a": 2, "c": {"z": [1, 2, {"y": null, "x": true}], "w": "text"}})",
      R"({"k": 1, "j": 2, "k": 3})",  // a name given twice keeps its first place and its last value
      R"({"k": {"a": 1}, "k": [2]})",
      R"([{"a": 1, "a": {"b": 2, "b": 3}}, [], {}, "", 0])",
      R"({"big": 18446744073709551615, "neg": -9223372036854775808, "f": 1.5e300, "e": "\u00e9\ud83d\ude00"})",
      R"("just a text")",
      "  17  ",
      R"({"": 1, " ": 2})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Result<json::Value> got = json::Parse(text);
    ASSERT_TRUE(got) << got.Why();
    const json::Value expected = json::Value::parse(text);
    EXPECT_EQ(*got, expected);
    EXPECT_EQ(got->dump(), expected.dump()) << "the members' order";
  }
}

TEST(JsonParse, FaultsAreTheLibrarysOwnErrors) {
  const char* texts[] = {"", "{", R"({"a": 1,})", R"({"a" 1})", R"({"a": 1} x)", R"(["\x"])", "1e400", "[1, 2"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Result<json::Value> got = json::Parse(text);
    EXPECT_FALSE(got);
    std::string expected;
    try {
      [[maybe_unused]] const json::Value parsed = json::Value::parse(text);
    } catch (const json::Value::exception& e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got.Why(), "not JSON: " + expected);
  }
}

// As many members as fit in a configuration answer's 1 MiB: read whole, each where the text
// has it. (How long it takes is measured in bench/.)
TEST(JsonParse, AnObjectOfAHundredThousandMembersIsReadWhole) {
  const int count = 100000;
  const std::string seventh = hmtest::MemberName(7), last = hmtest::MemberName(count - 1);
  const std::string text = "{" + hmtest::ManyMembers(count) + "\"" + seventh + "\":\"again\"}";
  ASSERT_LT(text.size(), 1u << 20);
  const Result<json::Value> got = json::Parse(text);
  ASSERT_TRUE(got) << got.Why();
  ASSERT_EQ(got->size(), static_cast<std::size_t>(count));
  EXPECT_EQ((*got)[last], (count - 1) % 10);
  EXPECT_EQ((*got)[seventh], "again");
  EXPECT_EQ(got->begin().key(), hmtest::MemberName(0));
  EXPECT_EQ(std::next(got->begin(), 7).key(), seventh) << "a member given twice keeps its first place";
  EXPECT_EQ(std::prev(got->end()).key(), last);
}

// Names picked for their hashes to agree in the low 12 bits, so that all of them fall in one
// run of the object's index: refused once a look-up walks too far, never read in n * n time.
TEST(JsonParse, AnObjectWhoseNamesCollideOnPurposeIsRefused) {
  std::string text = "{";
  int found = 0;
  for (int i = 0; found < 1100 && i < 50000000; ++i) {
    const std::string name = "n" + std::to_string(i);
    if ((std::hash<std::string_view>{}(name) & 4095) != 0) continue;
    text += "\"" + name + "\":0,";
    ++found;
  }
  ASSERT_EQ(found, 1100);
  text.back() = '}';
  const Result<json::Value> got = json::Parse(text);
  EXPECT_FALSE(got);
  EXPECT_NE(got.Why().find("the names of an object's members collide"), std::string::npos) << got.Why();
}

}  // namespace
}  // namespace hm
