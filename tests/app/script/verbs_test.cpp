// The verb table against the docs: the docs' tables of verbs and expectations are
// made from it, and every row is reached by its name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Script.h"

namespace hollowmere {
namespace {

TEST(VerbTable, TheDocsTablesAreMadeFromIt) {
  std::ifstream file(std::string(HM_SOURCE_DIR) + "/docs/session-scripts.md");
  ASSERT_TRUE(file) << "docs/session-scripts.md not found";
  std::ostringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  const std::string filled = WithVerbTables(page);
  ASSERT_FALSE(filled.empty()) << "docs/session-scripts.md lacks its verb table markers";
  EXPECT_TRUE(filled == page) << "docs/session-scripts.md's verb tables differ from the verb table: "
                                 "run tools/refresh-components and review the diff";
}

TEST(VerbTable, EveryRowIsReachedByItsName) {
  // Every row is reachable from a line starting with its name (two words for an expectation).
  for (const Verb& v : VerbTable()) {
    const hm::Result<std::optional<Command>> c = ParseLine(std::string(v.name), 1);
    if (c) EXPECT_EQ(c->value().verb, &v) << v.name;  // a verb without arguments
    else EXPECT_EQ(c.Why().find("unknown"), std::string::npos) << v.name << ": " << c.Why();
  }
}

}  // namespace
}  // namespace hollowmere
