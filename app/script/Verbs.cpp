/*
 * Builds the one table of script verbs, finds verbs in it and writes the docs' tables from it. The
 * table is put together on first use from the session's own sections and the verbs each kit module
 * adds, then checked row by row. Lookup and docs read that same table, so a new row reaches both
 * without further work.
 */
#include "Verbs.h"

#include "KitModules.h"
#include "core/Check.h"

namespace hollowmere {

const std::vector<Verb>& VerbTable() {
  // A function-local static: the lambda runs once, on the first call, and later calls return the
  // same vector. FindVerb's pointers into it therefore stay valid.
  static const std::vector<Verb> table = [] {
    std::vector<Verb> kits;
    for (const KitModule& m : KitModules())
      if (m.addVerbs) m.addVerbs(kits);
    // Called twice, so that kit actions land before `look` and kit expectations come last.
    auto addKits = [&kits](std::vector<Verb>& t, bool expectations) {
      for (const Verb& v : kits)
        if (v.IsExpectation() == expectations) t.push_back(v);
    };
    std::vector<Verb> t;
    AddActionVerbs(t);
    addKits(t, false);
    AddLookVerb(t);
    AddExpectVerbs(t);
    AddObservedExpectations(t);
    addKits(t, true);
    for (std::size_t i = 0; i < t.size(); ++i) {
      bool whole = t[i].parse && t[i].run && !t[i].name.empty() && t[i].usage.starts_with(t[i].name) &&
                   !t[i].meaning.empty() && !t[i].example.empty() && !t[i].doc.empty();
      // Compares with earlier rows only, which is enough to meet every pair once.
      for (std::size_t k = 0; k < i; ++k) whole = whole && t[k].name != t[i].name;
      // A table that cannot be read right is a fault of this program, never of a script.
      HM_CHECK(whole, "every verb table row has a parse and a run step, a usage starting with its name, "
                      "help, an example and docs, and a name no other row has");
    }
    return t;
  }();
  return table;
}

const Verb* FindVerb(std::string_view name) {
  for (const Verb& v : VerbTable())
    if (v.name == name) return &v;
  return nullptr;
}

std::string Cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    // For example, "a|b" becomes "a\|b".
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

namespace {

std::string DocTable(std::string_view head, bool expectations) {
  std::string out = "| line | " + std::string(head) + " |\n| --- | --- |\n";
  for (const Verb& v : VerbTable())
    if (v.IsExpectation() == expectations) out += "| `" + Cell(v.usage) + "` | " + Cell(v.doc) + " |\n";
  return out;
}

// Replaces what lies between the lines "<!-- NAME -->" and "<!-- end NAME -->"; false when
// either is missing.
bool Fill(std::string& page, std::string_view name, const std::string& text) {
  const std::string open = "<!-- " + std::string(name) + " -->\n", close = "<!-- end " + std::string(name) + " -->\n";
  const std::size_t from = page.find(open);
  if (from == std::string::npos) return false;
  // The search starts after the opening marker, so a closing marker earlier in the page is not
  // taken.
  const std::size_t to = page.find(close, from + open.size());
  if (to == std::string::npos) return false;
  // Both markers stay in place, so a filled page can be filled again.
  page.replace(from + open.size(), to - from - open.size(), text);
  return true;
}

}  // namespace

std::string VerbsDocTable() { return DocTable("does", false); }

std::string ExpectationsDocTable() { return DocTable("holds when", true); }

std::string WithVerbTables(const std::string& page) {
  std::string out = page;
  // Works on a copy; one missing marker gives "" rather than a half-filled page.
  if (!Fill(out, "verbs", VerbsDocTable()) || !Fill(out, "expectations", ExpectationsDocTable())) return {};
  return out;
}

}  // namespace hollowmere
