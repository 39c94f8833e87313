#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornKit/Localization/VornLanguage.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// One row of the driver list: whether the studio can reach an engine on this machine.
struct InstalledCLIDriverStatus {
    DatabaseEngine engine{};                   // the first engine (SQLite) until set
    std::string binaryName{};                  // the client's label as shown to the user
    std::optional<std::string> resolvedPath{}; // where the client (or the built-in library) was found
    bool isBuiltIn = false;                    // the studio talks to the engine without an outside client
    std::string installHint{};                 // how to install the client, or what the built-in driver is

    // The engine's raw value, unique within the list.
    std::string_view id() const { return rawValue(engine); }
    bool isAvailable() const { return isBuiltIn || resolvedPath.has_value(); }
    // The hint as the user reads it: a command stays as it is, a sentence is said in the language.
    std::string installHintIn(vorn::VornLanguage language) const;

    bool operator==(const InstalledCLIDriverStatus &) const = default;
};

} // namespace vorndb
