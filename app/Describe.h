// `hollowmere describe [TYPE]`: every registered component type, platform and game,
// as the registry and the headers know it. docs/components.md is this text, written by
// tools/refresh-components. `describe --verbs PAGE` fills a page's verb tables.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace hollowmere {

// The reference page, or the section of `type` alone; exit code 2 for a type the
// registry does not know (the known names on `err`).
int DescribeComponents(const std::optional<std::string>& type, std::ostream& out, std::ostream& err);

// PAGE with its tables of verbs and expectations made from the verb table, on `out`; exit
// code 2 when it cannot be read or lacks their markers.
int DescribeVerbs(const std::string& page, std::ostream& out, std::ostream& err);

// The whole page: the heading, then every type (platform types first, each group by name).
std::string ComponentReference();

}  // namespace hollowmere
