// `help VERB`: one line of what a verb does and an example, for each row of the verb
// table (and the words only `play` knows, which it adds itself).
#pragma once

#include <string>
#include <string_view>

namespace hollowmere {

struct VerbHelp {
  std::string_view name;     // as in the verb table: "click", "expect label"
  std::string_view meaning;  // one line
  std::string_view example;  // a line as typed
};

// The help of the verb `name` ("expect label" or "label" for an expectation), or nullptr.
const VerbHelp* FindHelp(std::string_view name);

// "click ID: taps ... e.g. click playButton", or "" when the verb has no help.
std::string HelpText(std::string_view name);

}  // namespace hollowmere
