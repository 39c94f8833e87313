/*
 * Turns away SQL text that a database client could read as a command of its own, and builds the
 * WHERE text for table pages. The checks share one scheme: SQLLexing gives the readings that the
 * engine allows for the text, the text is scanned or cut under each one, and a single reading with
 * a reason to refuse is enough to throw. The text itself is never altered. The script builder
 * calls both refusing checks before it hands a script on, and the table page code adds
 * whereClause's result to its statements.
 */
#include "VornDBCore/CLIDriver/CLIClientTextGuard.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/VornText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vorndb {
namespace {

using SegmentKind = SQLScanner::SegmentKind;

// The named commands the mysql client runs when a statement starts with them (after any white space): a
// shell command, a file of SQL, an editor, a connection to another server with the same password, a
// new delimiter, a pager or tee that runs or writes elsewhere, a character set switch.
constexpr std::array<std::string_view, 10> kMySQLClientCommands = {
    "system", "source", "edit", "connect", "delimiter", "pager", "tee", "nopager", "notee", "charset"};

[[noreturn]] void refuse(std::string_view en, std::string_view tr)
{
    throw DatabaseDriverError::queryFailed(vorn::vornText(en, tr));
}

// What one reading of a text finds outside quotes and comments.
struct Findings {
    bool terminator = false;
    bool unterminated = false;
    bool backslash = false;
    bool endsInLineComment = false;
};

// One pass under one set of lexical rules. The first three flags stay set once seen; the last
// describes only the end of the text.
Findings scan(std::string_view text, const SQLLexicalRules &rules)
{
    Findings findings;
    SQLScanner scanner(text, rules);
    while (auto segment = scanner.next()) {
        findings.unterminated = findings.unterminated || !segment->closed;
        // Assigned, not accumulated, so a later segment resets it. In "a -- x" the comment ends at
        // 6, the size of the text, which gives true; in "-- x\na" the word after it gives false.
        findings.endsInLineComment = segment->kind == SegmentKind::lineComment && segment->end == text.size();
        if (segment->kind == SegmentKind::terminator) {
            findings.terminator = true;
        } else if (segment->kind == SegmentKind::symbol && text[segment->begin] == '\\') {
            // A backslash inside a quote or a comment belongs to that segment, so only a bare one
            // arrives here as a symbol.
            findings.backslash = true;
        }
    }
    return findings;
}

// The first word of a statement past blanks and comments: the client drops comment lines, so a command
// word on the line after one still starts its buffer.
std::string_view firstWord(std::string_view statement, const SQLLexicalRules &rules)
{
    SQLScanner scanner(statement, rules);
    while (auto segment = scanner.next()) {
        switch (segment->kind) {
        case SegmentKind::blank:
        case SegmentKind::lineComment:
        case SegmentKind::blockComment: continue;
        case SegmentKind::word: return segment->in(statement);
        // A statement that opens with a quote or a symbol has no first word; the empty view equals
        // none of the command names.
        default: return {};
        }
    }
    return {};
}

// Only the first word of each cut statement is compared, ignoring case. "SELECT 1; Source x" is
// refused for its second statement, while "SELECT source FROM t" passes.
void refuseMySQLClientCommands(std::string_view sql)
{
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::mysql)) {
        if (scan(sql, rules).backslash) {
            refuse("Client commands are not allowed: \"\\\" outside quotes starts one.",
                   "İstemci komutlarına izin verilmez: tırnak dışındaki \"\\\" bir komut başlatır.");
        }
        for (const SQLStatementRange &range : SQLLexing::cut(sql, rules)) {
            const std::string_view word = firstWord(sql.substr(range.begin, range.end - range.begin), rules);
            for (std::string_view command : kMySQLClientCommands) {
                if (vorn::UnicodeText::equalsIgnoringCase(word, command)) {
                    refuse("Client commands are not allowed: a statement starts with \"" + std::string(word) + "\".",
                           "İstemci komutlarına izin verilmez: bir ifade \"" + std::string(word) + "\" ile başlıyor.");
                }
            }
        }
    }
}

void refusePsqlMetaCommands(std::string_view sql)
{
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::postgresql)) {
        if (scan(sql, rules).backslash) {
            refuse("Client commands are not allowed: \"\\\" outside quotes starts one.",
                   "İstemci komutlarına izin verilmez: tırnak dışındaki \"\\\" bir komut başlatır.");
        }
    }
}

} // namespace

void CLIClientTextGuard::refuseClientCommands(std::string_view sql, DatabaseEngine engine)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(sql);
    // This branch returns before the backslash tests, because the duckdb client's commands start
    // with a dot.
    if (engine == DatabaseEngine::duckdb) {
        if (!trimmed.empty() && trimmed.front() == '.') {
            refuse("Client commands are not allowed: the statement starts with \".\".",
                   "İstemci komutlarına izin verilmez: ifade \".\" ile başlıyor.");
        }
        return;
    }
    if (!trimmed.empty() && trimmed.front() == '\\') {
        refuse("Client commands are not allowed: the statement starts with \"\\\".",
               "İstemci komutlarına izin verilmez: ifade \"\\\" ile başlıyor.");
    }
    if (engine == DatabaseEngine::mysql) {
        refuseMySQLClientCommands(sql);
    } else if (engine == DatabaseEngine::postgresql) {
        refusePsqlMetaCommands(sql);
    }
}

void CLIClientTextGuard::refuseUnevenCuts(const std::vector<std::string> &statements, std::string_view sql,
                                          DatabaseEngine engine)
{
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, sqlDialectFor(engine))) {
        const auto cut = SQLLexing::cut(sql, rules);
        // Count and bytes must both agree. In SELECT 'a\'; b' a reading with backslash escapes
        // sees one statement, while one without them closes the quote after the backslash and cuts
        // at the ";", so no single list matches both.
        const bool same =
            std::ranges::equal(cut, statements, [&](const SQLStatementRange &range, const std::string &s) {
                return sql.substr(range.begin, range.end - range.begin) == s;
            });
        if (!same) {
            refuse("The statements cannot be told apart the same way under every setting of the server (backslash "
                   "escapes, quotes, comments). Run them one at a time.",
                   "İfadeler sunucunun her ayarında (ters eğik çizgi kaçışları, tırnaklar, yorumlar) aynı biçimde "
                   "ayrılamıyor. Onları tek tek çalıştırın.");
        }
    }
}

std::string CLIClientTextGuard::whereClause(std::string_view filter, DatabaseEngine engine)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(filter);
    if (trimmed.empty()) {
        return {};
    }
    bool endsInLineComment = false;
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(trimmed, sqlDialectFor(engine))) {
        const Findings findings = scan(trimmed, rules);
        // A terminator would end the statement inside the parentheses added below. "a = ';'"
        // passes, "a = 1; b" does not.
        if (findings.terminator) {
            refuse("The filter must be a single expression: \";\" is only allowed inside quotes.",
                   "Filtre tek bir ifade olmalı: \";\" yalnızca tırnak içinde kullanılabilir.");
        }
        // An open quote or comment would swallow the closing parenthesis and the ORDER BY and
        // LIMIT text that follows the filter.
        if (findings.unterminated) {
            refuse("The filter ends inside a quoted text or a comment.",
                   "Filtre tırnak içindeki bir metnin ya da bir yorumun içinde bitiyor.");
        }
        if (findings.backslash && engine != DatabaseEngine::duckdb) {
            refuse("The filter may not hold \"\\\" outside quotes.", "Filtre tırnak dışında \"\\\" içeremez.");
        }
        // One reading that ends in a line comment is enough to ask for the line end; under the
        // other readings it is mere white space.
        endsInLineComment = endsInLineComment || findings.endsInLineComment;
    }
    // Parentheses keep the filter one expression; a line end closes a trailing line comment before them.
    return " WHERE (" + std::string(trimmed) + (endsInLineComment ? "\n)" : ")");
}

} // namespace vorndb
