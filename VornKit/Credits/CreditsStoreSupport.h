#pragma once

// Shared by the credits store's source files.

#include <exception>
#include <string>

namespace vorn {

// The text a failure shows: a credits error's description in the current language, else what().
std::string creditsErrorText(const std::exception_ptr &error);
// A cancelled transfer or a cancelled browser sign-in: ends an attempt without an error to show.
bool isCreditsCancellation(const std::exception_ptr &error);
// The running program's name, "HalvanOn" when it has none.
std::string creditsProgramName();

} // namespace vorn
