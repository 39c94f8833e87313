#pragma once

#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SQLTools/StagedStatement.h"

#include <string>
#include <vector>

namespace vorndb {

// A risky statement or staged commit waiting for the user's answer.
struct PendingSafetyConfirmation {
    UUID id = UUID::random();
    std::string title{};
    std::string sql{}; // the statement, or the transaction script shown for a staged commit
    SQLSafetyAssessment assessment{};
    EnvironmentTag environment = EnvironmentTag::local;
    bool isStagedCommit = false;
    // A line of the Redis console, held by the console itself (the text shown has its secrets masked).
    bool isRedisConsoleLine = false;
    // The connection the text was rated for: confirming on another connection is refused.
    UUID profileID{};
    // The workbench tab a held statement came from: it runs there, or not at all once the tab is closed.
    UUID tabID{};
    // A staged commit runs exactly these statements, the ones the script shown was made of, and
    // clears the staged set only when it still equals `stagedSnapshot`.
    std::vector<StagedStatement> stagedStatements{};
    StagedChangeSet stagedSnapshot{};

    bool operator==(const PendingSafetyConfirmation &) const = default;
};

} // namespace vorndb
