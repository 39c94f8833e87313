#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Session/DatabaseSession.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorndb {

// The one door of a read-only profile's session: every text it is given to run (scripts, a page with its
// filter and sort) passes admit() before the engine sees it, and staged commits never run. What passes is
// what is known to change nothing: the read-only statement forms, and only functions known to read --
// on PostgreSQL every function, operator, type and relation the server resolves the statement to (views,
// casts, domains and row policies included) is the server's own reading code and no foreign table;
// MySQL/MariaDB's built-ins that read, no stored function, also inside the views read. Each engine's
// server check lives in its own session (admitReadOnlyOnServer); the engine still holds its own wall behind
// it (a read-only transaction, a read-only open).
class ReadOnlySessionGate final : public DatabaseSession {
public:
    // `session` behind the gate when the profile is read-only (and not gated already), else unchanged.
    static std::shared_ptr<DatabaseSession> guard(std::shared_ptr<DatabaseSession> session,
                                                  const DatabaseConnectionProfile &profile);

    ReadOnlySessionGate(std::shared_ptr<DatabaseSession> inner, DatabaseEngine engine);

    // Throws DatabaseDriverError::readOnlyConnection unless every statement of the text is a reading form,
    // and a queryFailed naming the function (English or Turkish, as the interface speaks) when it calls
    // one not known to change nothing.
    void admit(std::string_view sql);

    SQLDialect dialect() const override { return inner_->dialect(); }
    bool servesOverlappingCalls() const override { return inner_->servesOverlappingCalls(); }
    std::vector<SchemaObject> listSchemaObjects() override { return inner_->listSchemaObjects(); }
    TableSchema describeTable(const std::optional<std::string> &schema, const std::string &name) override
    {
        return inner_->describeTable(schema, name);
    }
    std::vector<TableSchema> describeListedTables(const std::vector<SchemaObject> &objects) override
    {
        return inner_->describeListedTables(objects);
    }
    QueryResult fetchTablePage(const TablePageRequest &request) override;
    std::optional<std::int64_t> countRows(const TablePageRequest &request) override;
    QueryResult executeScript(const std::string &sql, const Cancellation &cancellation = nullptr) override;
    void commit(const std::vector<StagedStatement> &statements) override;
    std::string commitScript(const std::vector<StagedStatement> &statements) override
    {
        return inner_->commitScript(statements);
    }
    void close() override { inner_->close(); }

private:
    void admitFilter(const TablePageRequest &request);
    // The checks of the text alone, and the catalogue's for the functions it names where asked.
    void admitText(std::string_view sql);

    std::shared_ptr<DatabaseSession> inner_;
    DatabaseEngine engine_;
};

} // namespace vorndb
