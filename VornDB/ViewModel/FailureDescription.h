#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <exception>
#include <string>

namespace vorndb {

// A failure as the user reads it: one sentence in the interface language, and behind it the words of
// whatever failed (a server, a client program, the keyring, the network library) exactly as they came.
// Texts the program writes itself in both languages, and the database's own messages, stand alone.
struct FailureDescription {
    std::string summary;
    std::string detail; // empty when the summary already says all there is

    static FailureDescription of(const std::exception_ptr &error, vorn::VornLanguage language);
    // The same for a connect that failed: it says which connection could not be opened.
    static FailureDescription ofConnect(const std::exception_ptr &error, const std::string &connectionName,
                                        vorn::VornLanguage language);

    // Both on their own lines, for a pane that has room for the whole of it.
    std::string joined() const { return detail.empty() ? summary : summary + "\n" + detail; }

    bool operator==(const FailureDescription &) const = default;
};

} // namespace vorndb
