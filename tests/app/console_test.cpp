// The console's own pieces: what it strips from a line, and the help every verb has.
#include <gtest/gtest.h>

#include "AllComponents.h"
#include "Console.h"
#include "Help.h"
#include "Session.h"

namespace hollowmere {
namespace {

TEST(Console, ControlCharactersNeverReachTheWords) {
  const struct {
    const char* typed;
    const char* read;
  } cases[] = {
      {"\x0cslide vol 1", "slide vol 1"},                 // Ctrl-L before a verb
      {"click\x1b[A buy", "click buy"},                    // an arrow key's sequence, whole
      {"look\x1b[1;5C", "look"},                           // with parameters
      {"\x1bOAlook", "look"},                              // an arrow in application mode
      {"\x1bxlook", "look"},                               // ESC and one character go
      {"frames\t3\r", "frames 3"},                         // a tab reads as a blank
      {"expect label x \"a\x7f\x01\"", "expect label x \"a\""},
      {"label \"\xc3\xa9\"", "label \"\xc3\xa9\""},        // UTF-8 stays
  };
  for (const auto& c : cases) EXPECT_EQ(StripControls(c.typed), c.read) << c.typed;
}

TEST(Console, EveryVerbHasHelpWhoseExampleIsALineOfThatVerb) {
  for (const Verb& v : VerbTable()) {
    const Verb* h = FindHelp(v.name);
    ASSERT_NE(h, nullptr) << "no help for " << v.name;
    std::string error;
    const auto c = ParseLine(h->example, 1, error);
    ASSERT_TRUE(c) << v.name << ": " << h->example << ": " << error;
    EXPECT_EQ(c->verb, &v) << h->example;
    EXPECT_EQ(CheckNames(*c, AllComponents()).Why(), "") << h->example;
    EXPECT_NE(HelpText(v.name).find(std::string(v.usage) + "\n  "), std::string::npos);
  }
  EXPECT_EQ(FindHelp("label"), FindHelp("expect label")) << "an expectation is found by its second word too";
  EXPECT_EQ(FindHelp("clik"), nullptr);
}

}  // namespace
}  // namespace hollowmere
