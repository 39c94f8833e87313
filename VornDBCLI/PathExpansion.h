#pragma once

#include <string>

namespace vorndb::cli {

// Expands a leading "~" (the home folder: $HOME, else the password database) or "~user" (that
// user's home folder). Nothing else is expanded; an unknown user leaves the path unchanged.
std::string expandTilde(const std::string &path);

} // namespace vorndb::cli
