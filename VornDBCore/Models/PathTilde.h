#pragma once

#include <string>
#include <string_view>

namespace vorndb {

// "~" alone or followed by "/" becomes the user's home folder; "~name" becomes that user's home
// folder. An unknown user name, or a path without a leading "~", is returned unchanged.
std::string expandingTildeInPath(std::string_view path);

// The user's home folder at the start of the path written as "~"; other paths unchanged.
std::string abbreviatingWithTildeInPath(std::string_view path);

} // namespace vorndb
