// The verb table against the docs: every line form a script may use is
// documented, and the docs list no line form the table lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Script.h"

namespace hollowmere {
namespace {

// The first cell of each row of the tables under the "## Verbs" and "## Expectations"
// headings, as written between backticks (with "\|" read as "|").
std::vector<std::string> DocumentedLineForms(const std::string& markdown) {
  std::vector<std::string> forms;
  std::istringstream in(markdown);
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inSection = line == "## Verbs" || line == "## Expectations";
    if (!inSection || !line.starts_with("| `")) continue;
    const std::size_t end = line.find("` |");
    if (end == std::string::npos) continue;
    std::string form = line.substr(3, end - 3);
    for (std::size_t at; (at = form.find("\\|")) != std::string::npos;) form.replace(at, 2, "|");
    forms.push_back(form);
  }
  return forms;
}

TEST(VerbTable, DocsListEveryLineFormInTableOrder) {
  std::ifstream file(std::string(HM_SOURCE_DIR) + "/docs/session-scripts.md");
  ASSERT_TRUE(file) << "docs/session-scripts.md not found";
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_EQ(DocumentedLineForms(text.str()), UsageLines());
}

TEST(VerbTable, EveryRowIsReachedByItsName) {
  // Every row is reachable from a line starting with its name (two words for an expectation).
  for (const Verb& v : VerbTable()) {
    std::string error;
    const auto c = ParseLine(std::string(v.name), 1, error);
    if (c) EXPECT_EQ(c->verb, &v) << v.name;  // a verb without arguments
    else EXPECT_EQ(error.find("unknown"), std::string::npos) << v.name << ": " << error;
  }
}

}  // namespace
}  // namespace hollowmere
