/*
 * Writes a staged commit as one script and later explains its failure. The constructor does all
 * the building: transaction opening, the client program's settings, the statements in their order,
 * then COMMIT. A running line count is kept on the way, so that a check known only by its place is
 * stored with the lines it spans. After a failed run, mismatchFor reads the client's error back to
 * a statement, first by the mark and then by the line. When neither leads to a check it returns
 * none, and the caller rethrows the error it had.
 */
#include "VornDBCore/ClientPrograms/CLIStagedCommitScript.h"

#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/DatabaseEngineDescription.h"

#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace vorndb {
namespace {

// Shared by appendChecked, which writes the mark, and mismatchFor, which searches for it: a change
// of its form must reach both. The closing blank sets the nonce apart.
constexpr std::string_view checkMark = "vorndb-staged-check ";

// Reads the decimal number at the start of `text`, and moves past it and one following blank.
std::optional<std::int64_t> takeNumber(std::string_view &text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // From "3 0" this takes 3 and leaves "0" for the next call. Text without a leading number, or
    // a number too large for 64 bits, gives none and leaves `text` as it was.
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
    // A line without a break counts as one, even when empty, since it still takes up a line of the
    // script.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

} // namespace

std::string CLIStagedCommitScript::randomNonce()
{
    std::string nonce = UUID::random().lowercasedUUIDString();
    // The nonce also goes into dollar quotes, whose tags cannot hold a dash.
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
    for (const std::string_view line : describe(engine_).transactionOpening) {
        appendLine(std::string(line));
    }
    // Keys and seen values are named in forms that read as the page was read.
    if (const ClientProgram *program = ClientProgram::forEngine(engine_)) {
        if (const std::string_view settings = program->stagedCommitSettings(); !settings.empty()) {
            appendLine(std::string(settings));
        }
        if (const std::string_view opening = program->stagedCommitOpening(); !opening.empty()) {
            appendLine(std::string(opening));
        }
    }
    // The number in a mark is the position among all statements, with or without a target, so
    // mismatchFor can use it directly as an index.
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
    // The break goes before each further line, not after it, so `lines_` is the number of the last
    // line written.
    if (!text_.empty()) {
        text_ += '\n';
    }
    text_ += line;
    lines_ += lineCount(line);
}

void CLIStagedCommitScript::appendChecked(std::size_t index, const StagedStatement &statement)
{
    const ClientProgram *program = ClientProgram::forEngine(engine_);
    if (program == nullptr) {
        appendLine(statement.sql);
        return;
    }
    const std::string mark = std::string(checkMark) + nonce_ + " " + std::to_string(index) + " ";
    for (const ClientProgram::CheckedLine &line : program->stagedCheckedStatement(statement, mark, nonce_)) {
        const std::size_t first = lines_ + 1;
        appendLine(line.text);
        if (line.changedRowsOnFailure) {
            checks_.push_back(Check{first, lines_, *line.changedRowsOnFailure, index});
        }
    }
}

std::optional<DatabaseDriverError> CLIStagedCommitScript::mismatchFor(std::string_view clientError) const
{
    const auto failed = [&](std::size_t index, std::int64_t changed) -> std::optional<DatabaseDriverError> {
        // The index may have been read from a client's message, so its range is checked before it
        // is used.
        if (index >= statements_.size() || !statements_[index].target) {
            return std::nullopt;
        }
        return statements_[index].target->mismatch(changed, engine_);
    };
    const ClientProgram *program = ClientProgram::forEngine(engine_);
    const std::string_view checkError = program != nullptr ? program->stagedCheckErrorCode() : std::string_view{};
    if (!checkError.empty() && clientError.find(checkError) == std::string_view::npos) {
        return std::nullopt; // only the checks' own error is theirs
    }
    const std::string mark = std::string(checkMark) + nonce_ + " ";
    // After the mark, "2 0" means that statement 2 changed no row. Once the mark is found the line
    // is not consulted, even if the numbers cannot be read.
    if (const auto at = clientError.find(mark); at != std::string_view::npos) {
        std::string_view rest = clientError.substr(at + mark.size());
        const auto index = takeNumber(rest);
        const auto changed = takeNumber(rest);
        if (index && changed && *index >= 0) {
            return failed(static_cast<std::size_t>(*index), *changed);
        }
        return std::nullopt;
    }
    // A client may name the line where the failing statement is, not always the statement itself; only
    // checks read by line are looked up so.
    constexpr std::string_view atLine = " at line ";
    const auto at = clientError.find(atLine);
    if (checks_.empty() || at == std::string_view::npos) {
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
