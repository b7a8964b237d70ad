// `help VERB`: one line of what a verb does and an example, from its row of the verb
// table (and the words only `play` knows, which it keeps itself).
#pragma once

#include <string>
#include <string_view>

namespace hollowmere {

struct Verb;

// A word's help where it is no verb of the table (the console's own words).
struct VerbHelp {
  std::string_view name;     // "pause"
  std::string_view meaning;  // one line
  std::string_view example;  // a line as typed
};

// The verb `name` ("expect label" or "label" for an expectation), or nullptr.
const Verb* FindHelp(std::string_view name);

// "click ID\n  taps ...\n  e.g. click playButton\n", or "" when there is no such verb.
std::string HelpText(std::string_view name);

}  // namespace hollowmere
