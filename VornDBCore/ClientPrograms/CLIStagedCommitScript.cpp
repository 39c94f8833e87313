#include "VornDBCore/ClientPrograms/CLIStagedCommitScript.h"

#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace vorndb {
namespace {

constexpr std::string_view checkMark = "vorndb-staged-check ";

std::string rowCondition(const StagedRowTarget &target, DatabaseEngine engine)
{
    return target.condition(engine);
}

std::string tableOf(const StagedRowTarget &target, DatabaseEngine engine)
{
    return quotedQualifiedName(target.schema, target.tableName, sqlDialectFor(engine));
}

// Reads the decimal number at the start of `text`, and moves past it and one following blank.
std::optional<std::int64_t> takeNumber(std::string_view &text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return value;
}

std::size_t lineCount(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

} // namespace

std::string CLIStagedCommitScript::randomNonce()
{
    std::string nonce = UUID::random().lowercasedUUIDString();
    nonce.erase(std::remove(nonce.begin(), nonce.end(), '-'), nonce.end());
    return nonce;
}

CLIStagedCommitScript::CLIStagedCommitScript(const std::vector<StagedStatement> &statements, DatabaseEngine engine,
                                             std::string nonce)
    : statements_(statements), engine_(engine), nonce_(std::move(nonce))
{
    for (const StagedStatement &statement : statements_) {
        if (statement.sql.find(nonce_) != std::string::npos) {
            throw std::invalid_argument("the nonce occurs in a statement");
        }
    }
    appendLine(engine_ == DatabaseEngine::mysql ? "START TRANSACTION;" : "BEGIN TRANSACTION;");
    if (engine_ == DatabaseEngine::postgresql) {
        // Text literals keep backslashes as they are; that holds only while this setting is on.
        appendLine("SET standard_conforming_strings = on;");
    }
    for (std::size_t index = 0; index < statements_.size(); ++index) {
        if (statements_[index].target) {
            appendChecked(index, statements_[index]);
        } else {
            appendLine(statements_[index].sql);
        }
    }
    appendLine("COMMIT;");
}

void CLIStagedCommitScript::appendLine(const std::string &line)
{
    if (!text_.empty()) {
        text_ += '\n';
    }
    text_ += line;
    lines_ += lineCount(line);
}

void CLIStagedCommitScript::appendChecked(std::size_t index, const StagedStatement &statement)
{
    const StagedRowTarget &target = *statement.target;
    const std::string mark = std::string(checkMark) + nonce_ + " " + std::to_string(index) + " ";
    switch (engine_) {
    case DatabaseEngine::postgresql: {
        // Columns win over the block's variable, whatever a table's columns are called.
        const std::string quote = "$vorndb_" + nonce_ + "$";
        appendLine("DO " + quote + "\n#variable_conflict use_column\nDECLARE vorndb_changed bigint;\nBEGIN\n" +
                   statement.sql +
                   "\nGET DIAGNOSTICS vorndb_changed = ROW_COUNT;\nIF vorndb_changed <> 1 THEN RAISE EXCEPTION '" +
                   mark + "%', vorndb_changed; END IF;\nEND " + quote + ";");
        return;
    }
    case DatabaseEngine::mysql: {
        // The locking count keeps the row from going away before the statement runs. MySQL reports an
        // UPDATE's changed rows, not its matched ones, so the count comes first.
        const std::string count = "(SELECT COUNT(*) FROM " + tableOf(target, engine_) + " WHERE " +
                                  rowCondition(target, engine_) + " FOR UPDATE)";
        for (const auto &[condition, changed] : {std::pair{" = 0", 0}, std::pair{" > 1", 2}}) {
            const std::string check = "SELECT '" + mark + std::to_string(changed) +
                                      "' FROM DUAL WHERE (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE " + count +
                                      condition + ") = 0;";
            const std::size_t first = lines_ + 1;
            appendLine(check);
            checks_.push_back(Check{first, lines_, changed, index});
        }
        appendLine(statement.sql);
        return;
    }
    case DatabaseEngine::duckdb:
        appendLine("SELECT CASE WHEN vorndb_rows = 1 THEN NULL ELSE error(concat('" + mark +
                   "', vorndb_rows)) END FROM (SELECT count(*) AS vorndb_rows FROM " + tableOf(target, engine_) +
                   " WHERE " + rowCondition(target, engine_) + ") AS vorndb_check;");
        appendLine(statement.sql);
        return;
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: break;
    }
    appendLine(statement.sql);
}

std::optional<DatabaseDriverError> CLIStagedCommitScript::mismatchFor(std::string_view clientError) const
{
    const auto failed = [&](std::size_t index, std::int64_t changed) -> std::optional<DatabaseDriverError> {
        if (index >= statements_.size() || !statements_[index].target) {
            return std::nullopt;
        }
        return statements_[index].target->mismatch(changed, engine_);
    };
    if (engine_ == DatabaseEngine::mysql && clientError.find("ERROR 1242 ") == std::string_view::npos) {
        return std::nullopt; // only the checks' own error is theirs
    }
    const std::string mark = std::string(checkMark) + nonce_ + " ";
    if (const auto at = clientError.find(mark); at != std::string_view::npos) {
        std::string_view rest = clientError.substr(at + mark.size());
        const auto index = takeNumber(rest);
        const auto changed = takeNumber(rest);
        if (index && changed && *index >= 0) {
            return failed(static_cast<std::size_t>(*index), *changed);
        }
        return std::nullopt;
    }
    // The MySQL client names the line where the failing statement is, not always the statement itself.
    constexpr std::string_view atLine = " at line ";
    const auto at = clientError.find(atLine);
    if (engine_ != DatabaseEngine::mysql || at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = clientError.substr(at + atLine.size());
    const auto line = takeNumber(rest);
    for (const Check &check : checks_) {
        if (line && *line >= 0 && static_cast<std::size_t>(*line) >= check.firstLine &&
            static_cast<std::size_t>(*line) <= check.lastLine) {
            return failed(check.statement, check.changedRows);
        }
    }
    return std::nullopt;
}

} // namespace vorndb
