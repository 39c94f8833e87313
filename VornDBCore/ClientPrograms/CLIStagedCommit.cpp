// CLIProcessDatabaseDriver::commitStagedStatements.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/CLIStagedCommitScript.h"

#include "VornDBCore/Models/DatabaseDriverError.h"

#include <stdexcept>

namespace vorndb {
namespace {

CLIStagedCommitScript scriptFor(const std::vector<StagedStatement> &statements, DatabaseEngine engine)
{
    // A nonce that occurs in a statement would let a value pose as the script's own marks: draw again.
    for (int attempt = 0;; ++attempt) {
        try {
            return CLIStagedCommitScript(statements, engine, CLIStagedCommitScript::randomNonce());
        } catch (const std::invalid_argument &) {
            if (attempt >= 8) {
                throw;
            }
        }
    }
}

} // namespace

void CLIProcessDatabaseDriver::commitStagedStatements(const ClientEndpoint &endpoint,
                                                      const std::vector<StagedStatement> &statements,
                                                      const std::optional<std::string> &nonce) const
{
    if (statements.empty()) {
        return;
    }
    const DatabaseEngine engine = endpoint.profile.engine;
    const CLIStagedCommitScript script =
        nonce ? CLIStagedCommitScript(statements, engine, *nonce) : scriptFor(statements, engine);
    try {
        // As the page was read: the keys and seen values are named in the forms it was read in.
        run(endpoint, script.text(),
            RunOptions{.readOnlyTransaction = endpoint.profile.readOnly, .canonicalForms = true, .stagedCommit = true});
    } catch (const DatabaseDriverError &error) {
        if (error.kind() == DatabaseDriverError::Kind::queryFailed) {
            const auto &failure = std::get<DatabaseDriverError::QueryFailed>(error.value());
            if (auto mismatch = script.mismatchFor(failure.message)) {
                throw *mismatch;
            }
        }
        throw;
    }
}

} // namespace vorndb
