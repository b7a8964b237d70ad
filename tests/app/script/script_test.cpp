// Session-script syntax: what good lines mean, and the error each malformed line gets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Script.h"

namespace hollowmere {
namespace {

using nlohmann::json;

Command Parsed(const std::string& line) {
  hm::Result<std::optional<Command>> c = ParseLine(line, 7);
  EXPECT_EQ(c.Why(), "") << line;
  if (!c) return Command{};
  // Success has two layers: the Result says the line was well formed, the optional inside says
  // whether it held a command. A comment line passes the first and fails this one.
  EXPECT_TRUE(c->has_value()) << line;
  return c->value_or(Command{});
}

TEST(ScriptSyntax, GoodLinesMeanWhatTheySay) {
  Command c = Parsed("  frames 30   # wait a second");
  EXPECT_EQ(c.Name(), "frames");
  EXPECT_EQ(c.number, 30);
  // The 7 is the number Parsed hands to ParseLine, carried through to the command.
  EXPECT_EQ(c.line, 7);
  // The source is the line without its outer blanks and its comment: the two leading spaces and
  // everything from the spaces before # are gone.
  EXPECT_EQ(c.source, "frames 30");

  c = Parsed("seconds 1.5");
  EXPECT_EQ(c.Name(), "seconds");
  EXPECT_EQ(c.number, 1.5);

  c = Parsed("click \"buy button\"");
  EXPECT_EQ(c.Name(), "click");
  EXPECT_EQ(c.subject, "buy button");

  c = Parsed("slide volume -0.25");
  EXPECT_EQ(c.Name(), "slide");
  EXPECT_EQ(c.subject, "volume");
  EXPECT_EQ(c.number, -0.25);

  c = Parsed("fire hero HealthController.onDeath");
  EXPECT_EQ(c.Name(), "fire");
  EXPECT_EQ(c.member.type, "HealthController");
  EXPECT_EQ(c.member.name, "onDeath");

  // Quoted is text, a bare word is a number, a literal, JSON in brackets, or an id.
  c = Parsed(R"(call mgr MyConsumableManager.AddCoins 5 "two words" true null btn -1.5 [1, "a b"] {"k": 2})");
  EXPECT_EQ(c.Name(), "call");
  EXPECT_EQ(c.value, json::parse(R"([5, "two words", true, null, "btn", -1.5, [1, "a b"], {"k": 2}])"));
  // The json comparison above takes 5 and 5.0 as equal, so the integer type needs a check of its
  // own.
  EXPECT_TRUE(c.value[0].is_number_integer());
  // No arguments give an empty array, not a null value.
  EXPECT_EQ(Parsed("call mgr T.Op").value, json::array());
  // The quotes decide the type: a bare 5 would be a number here, while the quoted one stays text.
  EXPECT_EQ(Parsed("call mgr T.Op \"5\"").value, json::array({"5"}));

  c = Parsed(R"(expect label coins "x 5 # not a comment" # a comment)");
  EXPECT_TRUE(c.IsExpectation());
  EXPECT_EQ(c.Name(), "expect label");
  EXPECT_EQ(c.text, "x 5 # not a comment");
  // The source keeps the quotes as written, while text holds only what is between them. The first
  // # is inside the quotes and stays; the second starts the comment and is cut.
  EXPECT_EQ(c.source, R"(expect label coins "x 5 # not a comment")");

  // Characters of two, three and four UTF-8 bytes, which must come through quoted text byte for
  // byte.
  const std::string utf8 = "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae";
  EXPECT_EQ(Parsed("expect label title \"" + utf8 + "\"").text, utf8);

  c = Parsed(R"(expect log "say \"hi\" \\ now")");
  EXPECT_EQ(c.Name(), "expect log");
  EXPECT_EQ(c.text, R"(say "hi" \ now)");

  c = Parsed("expect save Coins 5");
  EXPECT_EQ(c.Name(), "expect save");
  EXPECT_EQ(c.subject, "Coins");
  EXPECT_TRUE(c.value.is_number_integer());
  EXPECT_FALSE(c.absent);
  c = Parsed("expect save AudioSFX 0.5");
  EXPECT_TRUE(c.value.is_number_float());
  EXPECT_EQ(c.value, 0.5);
  EXPECT_TRUE(Parsed("expect save Coins absent").absent);
  EXPECT_TRUE(Parsed("expect pref PASSED absent").absent);
  EXPECT_EQ(Parsed("expect pref PASSED 1").value, 1);

  c = Parsed("expect scene 1");
  // A bare number picks a scene by its place and fills number; quoted text picks it by name, sets
  // byName and fills text.
  EXPECT_FALSE(c.byName);
  EXPECT_EQ(c.number, 1);
  c = Parsed("expect scene \"Main Menu\"");
  EXPECT_TRUE(c.byName);
  EXPECT_EQ(c.text, "Main Menu");

  c = Parsed(R"(expect field list DelayedEventList.entries [{"delay": 0.5, "actions": []}])");
  EXPECT_EQ(c.Name(), "expect field");
  EXPECT_EQ(c.value, json::parse(R"([{"delay": 0.5, "actions": []}])"));
  EXPECT_EQ(Parsed("expect field mgr MyConsumableManager.coins_Counts coinsLabel").value, "coinsLabel");

  EXPECT_EQ(Parsed("expect timescale 0").number, 0);
  EXPECT_EQ(Parsed("expect fps 60").number, 60);
  EXPECT_EQ(Parsed("expect played music \"Theme 2\"").text, "Theme 2");
  EXPECT_EQ(Parsed("expect no-log-errors").Name(), "expect no-log-errors");
  EXPECT_EQ(Parsed("ads notready").text, "notready");
  EXPECT_EQ(Parsed("network down").Name(), "network");
  EXPECT_EQ(Parsed("look").Name(), "look");
}

TEST(ScriptSyntax, BlankAndCommentLinesAreNothing) {
  // The last line has an unclosed quote behind its #. The comment has already begun there, so the
  // quote is no error. A lone carriage return counts as blank.
  for (const char* line : {"", "   ", "\t\r", "# just a note", "   #x \"unclosed"}) {
    const hm::Result<std::optional<Command>> c = ParseLine(line, 1);
    EXPECT_EQ(c.Why(), "") << line;
    EXPECT_TRUE(c && !c->has_value()) << line;
  }
}

TEST(ScriptSyntax, MalformedLinesGetTheirError) {
  // Each row pairs a line with a piece of its error, so wording outside that piece may change.
  // Among the numbers, 5000000000 is over the 32-bit limit of 2147483647, and 1e39 is over the
  // largest float, about 3.4e38. The UTF-8 rows cover a byte that never occurs, a lead byte
  // without its follower, an overlong form and an encoded surrogate.
  const struct {
    const char* line;
    const char* error;  // a part of the message
  } cases[] = {
      {"clik buy", "unknown verb 'clik'"},
      {"\"click\" buy", "unknown verb 'click'"},
      {"frames", "wrong number of arguments (0); use: frames N"},
      {"frames 0", "'0' is not a frame count"},
      {"frames 1.5", "'1.5' is not a frame count"},
      {"frames 99999999999", "is not a frame count"},
      {"scene -1", "is not a scene's place in the build list"},
      {"set save", "use: set save|pref KEY VALUE|absent"},
      {"seconds -1", "seconds must be more than 0"},
      {"seconds soon", "'soon' is not a number"},
      {"slide vol \"0.5\"", "'0.5' is not a number"},
      {"slide vol 1e39", "beyond a float"},
      {"click a b", "wrong number of arguments (2); use: click ID"},
      {"click \"\"", "an empty id"},
      {"look around here", "use: look [all"},
      {"look --zoom", "not an option of look"},
      {"clik buy", "unknown verb 'clik' (did you mean 'click'?)"},
      {"expect lable x \"a\"", "unknown expectation 'lable' (did you mean 'label'?)"},
      {"expct shown x", "(did you mean 'expect'?)"},
      {"fire hero Health", "'Health' is not Type.name"},
      {"call mgr .AddCoins", "'.AddCoins' is not Type.name"},
      {"call mgr Type.", "is not Type.name"},
      {"call mgr", "missing arguments; use: call ID Type.Operation [ARG...]"},
      {"call m T.Op 1.2.3", "'1.2.3' is not a number"},
      {"ads maybe", "'maybe' is not one of: ready|notready|close|complete|leave"},
      {"network \"up\"", "is not one of: up|down"},
      {"expect", "missing expectation"},
      {"expect colour x", "unknown expectation 'colour'"},
      {"expect label coins", "use: expect label ID TEXT"},
      {"expect shown", "use: expect shown ID"},
      {"expect field x T.f", "use: expect field ID Type.field VALUE"},
      {"expect save Coins 5000000000", "neither a 32-bit int"},
      {"expect save Coins 1e5", "neither a 32-bit int"},
      {"expect save Coins \"5\"", "neither a 32-bit int"},
      {"expect pref PASSED 0.5", "preferences hold ints only"},
      {"expect timescale fast", "'fast' is not a number"},
      {"expect fps 29.97", "is not a frame rate"},
      {"expect no-log-errors now", "use: expect no-log-errors"},
      {"expect field x T.f [1, 2", "'[' is not closed"},
      {"expect field x T.f [1,,2]", "'[1,,2]' is not a JSON value"},
      {"expect field x T.f [1]x", "'x' right after a value"},
      {"click \"buy", "quoted text is not closed"},
      {"expect label x \"a\"b", "'b' right after a quoted text"},
      {"expect label x a\"b\"", "a quote inside a word"},
      {"expect log \"bad \\q\"", "unknown escape '\\q'"},
      {"expect label x \"\xff\"", "not UTF-8"},
      {"expect label x \"\xc3\"", "not UTF-8"},
      {"expect label x \"\xc0\xaf\"", "not UTF-8"},
      {"expect label x \"\xed\xa0\x80\"", "not UTF-8"},
      {"\xef\xbb\xbf" "frames 1", "unknown verb"},  // a byte-order mark starts a file, not a line
  };
  for (const auto& c : cases) {
    const std::string error = ParseLine(c.line, 3).Why();
    EXPECT_NE(error.find(c.error), std::string::npos) << c.line << "\n  got: " << error;
  }
}

TEST(ScriptSyntax, WholeScriptReportsEveryErrorWithItsLine) {
  std::vector<ScriptError> errors;
  // Line by line: 1, 5 and 7 give commands, 3 and 4 are blank or comment, 2 and 6 are malformed.
  // Parsing goes on after an error, and the good commands are kept along with the error list.
  const Script s = ParseScript("frames 1\nclik x\n\n# note\nexpect shown panel\nframes\r\nlook", "a.hms", errors);
  // The size must hold before the elements are indexed, hence ASSERT and not EXPECT.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].ToString(), "a.hms:2: unknown verb 'clik' (did you mean 'click'?)");
  EXPECT_EQ(errors[1].line, 6);
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[1].line, 5);
  EXPECT_EQ(s.commands[2].line, 7);

  // A byte-order mark before the first line is skipped.
  errors.clear();
  // The literal is split after the last mark byte because the f of frames is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(ParseScript("\xef\xbb\xbf" "frames 2\nlook", "b.hms", errors).commands.size(), 2u);
  EXPECT_TRUE(errors.empty());

  errors.clear();
  // An unreadable file is reported through the same error list as a malformed line. The directory
  // differs between machines, so only the end of the path is compared.
  ReadScript(std::filesystem::path(::testing::TempDir()) / "no-such-script.hms", errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].ToString().find("no-such-script.hms: cannot read the script"), std::string::npos);
}

TEST(ScriptValues, JsonValuesNestAsDeepAsSceneFilesAllow) {
  // Wraps inner in depth pairs of brackets: nested(2, "1") is [[1]].
  const auto nested = [](int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(TokenValue({nested(200, "1"), false}));
  EXPECT_EQ(TokenValue({nested(201, "1"), false}).Why(), "a JSON value nested more than 200 levels deep");
  // Brackets inside texts are not nesting.
  EXPECT_TRUE(TokenValue({nested(200, "\"" + nested(10, "") + "\""), false}));
  // The same limit reached through a whole line, with an empty innermost array.
  EXPECT_EQ(ParseLine("expect field x T.f " + nested(300, ""), 1).Why(),
            "a JSON value nested more than 200 levels deep");
}

// A value without a point must fit a 32-bit int; one with a point is a float. So 1e5 is refused
// for lack of a point, and 1.0e40 because it is beyond a float. A nullopt row means the text is
// refused.
TEST(ScriptValues, StoreValuesByTheirForm) {
  const struct {
    const char* text;
    std::optional<json> value;
  } cases[] = {
      {"5", json(5)},
      {"-2147483648", json(-2147483648LL)},
      {"2147483647", json(2147483647)},
      {"2147483648", std::nullopt},
      {"0.5", json(0.5)},
      {"-3.", json(-3.0)},
      {".25", json(0.25)},
      {"1e5", std::nullopt},
      {"+5", std::nullopt},
      {"1.0e40", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {"five", std::nullopt},
      {"5 ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = ParseStoreValue(c.text);
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    // EXPECT_EQ does not stop the test on a mismatch, so both sides must hold a value before they
    // are opened. The type is compared because json takes 5 and 5.0 as equal.
    if (v && c.value) {
      EXPECT_EQ(v->is_number_integer(), c.value->is_number_integer()) << c.text;
    }
  }
  // A float value is what the store will hold: rounded to 32 bits.
  EXPECT_EQ(ParseStoreValue("0.1")->get<double>(), static_cast<double>(0.1f));
}

// Numbers match across int and float with a small slack: 0.3 matches 0.3f widened, and 0 matches
// 1e-7, but 100000 does not match 100000.5. Two ints are compared exactly, as the neighbours
// 2147483647 and 2147483646 show. Booleans are not numbers, arrays need equal lengths, and objects
// need the same keys.
TEST(ScriptValues, ExpectedAgainstFound) {
  const struct {
    json expected, found;
    bool match;
  } cases[] = {
      {1, 1.0, true},
      {0.3, static_cast<double>(0.3f), true},
      {1.0, 1.001, false},
      {0, 1e-7, true},
      {2147483647, 2147483646, false},
      {100000.0, 100000.5, false},
      {"1", 1, false},
      {true, 1, false},
      {nullptr, nullptr, true},
      {"coins", "Coins", false},
      {json::parse(R"([1, "a"])"), json::parse(R"([1.0, "a"])"), true},
      {json::parse("[1]"), json::parse("[1, 2]"), false},
      {json::parse(R"({"a": 0.5})"), json::parse(R"({"a": 0.5000001})"), true},
      {json::parse(R"({"a": 1})"), json::parse(R"({"a": 1, "b": 2})"), false},
      {json::parse(R"({"a": 1})"), json::parse(R"({"b": 1})"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValuesMatch(c.expected, c.found), c.match) << c.expected.dump() << " vs " << c.found.dump();
}

TEST(ScriptValues, TracesShowFloatsAsWritten) {
  // Printed as a double, this value would show the digits of its rounding, about 0.300000012.
  EXPECT_EQ(Describe(json(static_cast<double>(0.3f))), "0.3");
  EXPECT_EQ(Describe(json::parse(R"(["a", 1.5, {"k": 0.1}, null])")), R"(["a", 1.5, {"k": 0.1}, null])");
  // The added .0 keeps the value a float when it is read back; a bare 1 would be read as an int.
  EXPECT_EQ(FormatFloat(1), "1.0");
  EXPECT_EQ(FormatFloat(-0.25f), "-0.25");
  EXPECT_EQ(FormatFloat(1e20f), "1.0e+20");
  EXPECT_EQ(FormatFloat(2.5e-8f), "2.5e-08");
  // This text does not read back: ParseStoreValue refuses nan, so the round trip below uses finite
  // values.
  EXPECT_EQ(FormatFloat(std::nanf("")), "nan");
  // What a trace prints reads back as the same float.
  for (float f : {0.1f, 1.0f / 3, 123456.79f, 1e-7f, 3e38f})
    EXPECT_EQ(ParseStoreValue(FormatFloat(f))->get<double>(), static_cast<double>(f)) << FormatFloat(f);
}

}  // namespace
}  // namespace hollowmere
