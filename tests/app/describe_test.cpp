// docs/components.md is what `hollowmere describe` prints, and the reference says
// something of every registered type: the page cannot drift from the code.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "AllComponents.h"
#include "Commands.h"
#include "Describe.h"
#include "HeaderNotes.h"

namespace hollowmere {
namespace {

// The page is read back from the source tree and compared with a fresh `ComponentReference()`. A
// header or a registration that changes the reference fails here until the page is written again.
TEST(Describe, TheComponentsPageIsTheCommandsOutput) {
  std::ifstream in(std::string(HM_SOURCE_DIR) + "/docs/components.md");
  ASSERT_TRUE(in) << "docs/components.md is missing: run tools/refresh-components";
  std::stringstream page;
  page << in.rdbuf();
  // The bare comparison inside `EXPECT_TRUE` keeps a failure to one short message; `EXPECT_EQ`
  // would print both pages.
  EXPECT_TRUE(page.str() == ComponentReference())
      << "docs/components.md differs from `hollowmere describe`: run tools/refresh-components and review the diff";
}

TEST(Describe, EveryTypeHasItsHeadersSummaryAndEveryTableRow) {
  for (const std::string& name : AllComponents().Names()) {
    SCOPED_TRACE(name);
    std::ostringstream out, err;
    ASSERT_EQ(DescribeComponents(name, out, err), kExitOk);
    const std::string section = out.str();
    EXPECT_TRUE(section.starts_with("## " + name + "\n\n")) << section;
    const HeaderNote* note = nullptr;
    for (const HeaderNote& n : HeaderNotes())
      if (n.type == name) note = &n;
    // This has to be fatal because `note` is dereferenced next. It also ends the loop, so types
    // after the failing one go unchecked in that run.
    ASSERT_NE(note, nullptr) << "no header declares a class " << name;
    // An empty summary would be found at position 0 of any text, so the search below would prove
    // nothing without this check.
    EXPECT_FALSE(note->summary.empty());
    EXPECT_NE(section.find(std::string(note->summary)), std::string::npos);
    const hm::ComponentType& type = *AllComponents().Find(name);
    // The pattern is the opening cell of a table row, so a field that is merely mentioned in prose
    // does not count as listed.
    for (const auto& f : type.Fields()) EXPECT_NE(section.find("| `" + f.name + "` | "), std::string::npos) << f.name;
    for (const auto& op : type.Operations())
      EXPECT_NE(section.find("| `" + op.name + "` | "), std::string::npos) << op.name;
  }
}

TEST(Describe, OneTypeItsEventsAndItsLookTextAndAnUnknownName) {
  struct Case {
    std::string type, has;
  };
  for (const Case& c : {Case{"Button", "Fires `onClick`."}, Case{"Button", "`look` shows: \"button\" while it can be clicked"},
                        Case{"MyOpenDoor", "Game component, declared in `game/MyOpenDoor.h`."},
                        Case{"PlayerController", "`look` shows: Its health as a health controller shows it"},
                        Case{"MyOpenDoor", "`look` shows: nothing of its own."},
                        Case{"MyOpenDoor", "| `CloseDorr` | none |"}, Case{"TextLabel", "Platform component"}}) {
    SCOPED_TRACE(c.type + ": " + c.has);
    std::ostringstream out, err;
    ASSERT_EQ(DescribeComponents(c.type, out, err), kExitOk);
    EXPECT_NE(out.str().find(c.has), std::string::npos) << out.str();
  }
  // An unknown name leaves the output stream empty and puts its message, with the list of known
  // types, on the error stream.
  std::ostringstream out, err;
  EXPECT_EQ(DescribeComponents("MyDoorThatIsNot", out, err), kExitBadInput);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("no component type 'MyDoorThatIsNot' (the types: "), std::string::npos) << err.str();
}

TEST(Describe, EveryComponentClassOfTheHeadersIsRegistered) {
  // A class whose bases, as the headers name them, lead to hm::Component is in the registry:
  // the build registers what the headers mark, so a mark left out shows here. Not the
  // single-instance bases (templates, each the base of registered types) nor the
  // leaderboards screen, which the services kit makes and no scene names.
  const std::set<std::string_view> unregistered{"StaticInstance", "Singleton", "PersistentSingleton",
                                                "LeaderboardsScreen"};
  auto base = [](std::string_view type) -> std::string_view {
    for (const HeaderNote& n : HeaderNotes())
      if (n.type == type) return n.base;
    return {};
  };
  for (const HeaderNote& n : HeaderNotes()) {
    std::string_view at = n.base;
    for (int depth = 0; depth < 16 && !at.empty() && at != "Component"; ++depth) at = base(at);
    if (at == "Component" && !unregistered.count(n.type)) {
      EXPECT_NE(AllComponents().Find(std::string(n.type)), nullptr) << n.type << " in " << n.header;
    }
  }
}

}  // namespace
}  // namespace hollowmere
