// docs/platform-components.md against the registry: every platform component is
// there with exactly its fields (kind and default) and operations, so the page a
// scene author reads cannot drift from what the loader accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "ScriptValues.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hollowmere {
namespace {

// The common form of both sides: the page and the registry are each turned into this and compared
// as plain vectors, so the order of rows counts too.
struct Section {
  std::vector<std::string> fields;      // "name | kind | default"
  std::vector<std::string> operations;  // "Signature(kinds)"
};

// The backticked or plain text of table cell `n` (from 0) of a "| a | b |" row.
std::string Cell(const std::string& row, std::size_t n) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts past the leading bar, and keeps a cell only once its closing bar is met: `| a | b |`
  // gives two cells, and text after the last bar is dropped.
  for (std::size_t i = 1; i < row.size(); ++i) {
    // An escaped bar belongs to the cell's text; the backslash is dropped and both characters are
    // consumed.
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  if (n >= cells.size()) return {};
  std::string c = cells[n];
  while (!c.empty() && c.front() == ' ') c.erase(0, 1);
  while (!c.empty() && c.back() == ' ') c.pop_back();
  // The length check keeps a lone backtick from counting as both the opening and the closing one.
  if (c.size() >= 2 && c.front() == '`' && c.back() == '`') c = c.substr(1, c.size() - 2);
  return c;
}

// "## Type" sections; in each, rows of the table headed "| field |" and of the one headed "| operation |".
std::map<std::string, Section> Documented(const std::string& markdown) {
  std::map<std::string, Section> out;
  std::istringstream in(markdown);
  Section* section = nullptr;
  enum { None, Fields, Operations } table = None;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      // The pointer stays good while later headings are added, because std::map does not move its
      // elements. A repeated heading adds to the same section.
      section = &out[line.substr(3)];
      table = None;
    } else if (!section || !line.starts_with("|")) {
      // A line that is not a table row ends the table, so rows of a later table with some other
      // heading are not taken for fields.
      table = None;
    } else if (line.starts_with("| field |")) {
      table = Fields;
    } else if (line.starts_with("| operation |")) {
      table = Operations;
    } else if (line.starts_with("| ---") || table == None) {
    } else if (table == Fields) {
      // Joined exactly as FromRegistry joins them. The fourth cell, the meaning, is left out and
      // so may be worded freely.
      section->fields.push_back(Cell(line, 0) + " | " + Cell(line, 1) + " | " + Cell(line, 2));
    } else {
      section->operations.push_back(Cell(line, 0));
    }
  }
  return out;
}

// Defaults are read from the type's sample object and put into words by Describe, so the page must
// spell them the way Describe does.
Section FromRegistry(const hm::ComponentType& type) {
  Section s;
  for (const auto& f : type.Fields())
    s.fields.push_back(f.name + " | " + f.kind.name + " | " + Describe(f.get(type.Sample())));
  for (const auto& op : type.Operations()) s.operations.push_back(op.Signature());
  return s;
}

// The rows to write for a type, shown when the page and the registry differ.
std::string Skeleton(const std::string& name, const Section& s) {
  std::string out = "## " + name + "\n\n| field | kind | default | meaning |\n| --- | --- | --- | --- |\n";
  for (const auto& f : s.fields) {
    std::istringstream parts(f);
    std::string n, k, d;
    std::getline(parts, n, '|');
    std::getline(parts, k, '|');
    // Reads to the end of the line rather than to a bar, so a default that itself contains a bar
    // stays whole.
    std::getline(parts, d);
    auto trim = [](std::string t) {
      while (!t.empty() && t.front() == ' ') t.erase(0, 1);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    };
    out += "| `" + trim(n) + "` | " + trim(k) + " | `" + trim(d) + "` | |\n";
  }
  // With no operations the table is left out; Documented then finds none either, and the two sides
  // still match.
  if (!s.operations.empty()) {
    out += "\n| operation | does |\n| --- | --- |\n";
    for (const auto& o : s.operations) out += "| `" + o + "` | |\n";
  }
  return out;
}

// Checks both directions: each registered component needs a matching section, and each section
// with table rows needs a registered component. EXPECT rather than ASSERT in the loops lets one
// run report every difference.
TEST(PlatformComponentDocs, ListEveryComponentWithItsFieldsDefaultsAndOperations) {
  std::ifstream file(std::string(HM_SOURCE_DIR) + "/docs/platform-components.md");
  ASSERT_TRUE(file) << "docs/platform-components.md not found";
  std::ostringstream text;
  text << file.rdbuf();
  const std::map<std::string, Section> documented = Documented(text.str());

  hm::ComponentRegistry registry;
  hm::RegisterPlatformComponents(registry);
  for (const std::string& name : registry.Names()) {
    const Section expected = FromRegistry(*registry.Find(name));
    const auto it = documented.find(name);
    // The test against end() must come first, as the iterator may be read only when the section
    // exists.
    const bool same = it != documented.end() && it->second.fields == expected.fields &&
                      it->second.operations == expected.operations;
    EXPECT_TRUE(same) << "docs/platform-components.md: the section of " << name
                      << (it == documented.end() ? " is missing" : " differs from the registry")
                      << "; its tables should read (meanings to fill in):\n\n"
                      << Skeleton(name, expected);
  }
  for (const auto& [name, section] : documented) {
    // A heading without field or operation rows is taken as prose and may have any name.
    if (section.fields.empty() && section.operations.empty()) continue;
    EXPECT_NE(registry.Find(name), nullptr) << "docs/platform-components.md documents '" << name
                                            << "', which is no platform component";
  }
}

}  // namespace
}  // namespace hollowmere
