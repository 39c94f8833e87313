#include "VornDBCore/SQLTools/SQLFunctionCalls.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/SQLTools/SQLWords.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vorndb {
namespace {

using SegmentKind = SQLScanner::SegmentKind;

std::string unquoted(std::string_view quoted)
{
    std::string name;
    const char quote = quoted.front();
    const char closing = quote == '[' ? ']' : quote;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        name.push_back(quoted[i]);
        if (quoted[i] == closing && quoted[i + 1] == closing) {
            ++i;
        }
    }
    return name;
}

void addOnce(std::vector<SQLFunctionCall> &calls, const SQLFunctionCall &call)
{
    if (std::find(calls.begin(), calls.end(), call) == calls.end()) {
        calls.push_back(call);
    }
}

// Whether the word before a name makes the name before "(" a table (INTO t (a), INSERT IGNORE t (a)),
// an alias with its column list or a type (AS x (a), CAST(v AS CHAR(3))), or a sampling method.
bool wordMakesNoCall(std::string_view before)
{
    static constexpr std::array<std::string_view, 7> words = {"INTO",   "TABLE",   "AS",    "TABLESAMPLE",
                                                              "INSERT", "REPLACE", "IGNORE"};
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return SQLLexing::equalsKeyword(before, word); });
}

// Whether the word before a name lets it name a common table expression or a view with a column list.
bool mayNameColumnList(std::string_view before)
{
    return before == "," || SQLLexing::equalsKeyword(before, "WITH") || SQLLexing::equalsKeyword(before, "RECURSIVE") ||
           SQLLexing::equalsKeyword(before, "VIEW");
}

// The word of `blanked` that starts at or after `pos` past blanks, or empty.
std::string_view wordAt(std::string_view blanked, std::size_t pos)
{
    while (pos < blanked.size() && SQLLexing::isBlank(blanked[pos])) {
        ++pos;
    }
    std::size_t end = pos;
    while (end < blanked.size() && SQLScanner::isWordByte(blanked[end])) {
        ++end;
    }
    return blanked.substr(pos, end - pos);
}

// Whether the "(" at `open` starts a column list followed by AS and a body: `c (n) AS (...)`,
// `c (n) AS [NOT] MATERIALIZED (...)`, `VIEW v (a) AS SELECT`.
bool opensColumnListOfBody(std::string_view blanked, std::size_t open, bool view)
{
    const std::size_t close = SQLWords::endOfEnclosingGroup(blanked, open + 1);
    if (close >= blanked.size()) {
        return false;
    }
    std::size_t pos = close + 1;
    const std::string_view as = wordAt(blanked, pos);
    if (!SQLLexing::equalsKeyword(as, "AS")) {
        return false;
    }
    pos = static_cast<std::size_t>(as.data() + as.size() - blanked.data());
    if (view) {
        return true;
    }
    // [NOT] MATERIALIZED, then the body's "(": an alias spelled "materialized" has no "(" after it.
    for (const std::string_view word : {"NOT", "MATERIALIZED"}) {
        const std::string_view next = wordAt(blanked, pos);
        if (SQLLexing::equalsKeyword(next, word)) {
            pos = static_cast<std::size_t>(next.data() + next.size() - blanked.data());
        }
    }
    return SQLLexing::nextNonBlank(blanked, pos) == '(';
}

// The grammar around a name written before the "(" at `open`: whether it is a call. `before` is the
// code token before the name (a word or one symbol byte), `castBefore` whether "::" stands there.
bool isCallSite(std::string_view blanked, std::size_t open, std::string_view before, bool castBefore)
{
    if (castBefore || wordMakesNoCall(before)) {
        return false;
    }
    return !mayNameColumnList(before) ||
           !opensColumnListOfBody(blanked, open, SQLLexing::equalsKeyword(before, "VIEW"));
}

// Reads one statement segment by segment: exact, whatever stands between a name and its "(".
class ExactReader {
public:
    ExactReader(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules)
        : raw_(raw), blanked_(blanked), rules_(rules)
    {
    }

    // Every call, and with `afterDot` the names after "." too; stops when `visit` returns false.
    bool read(bool afterDot, const std::function<bool(const SQLFunctionCall &)> &visit)
    {
        SQLScanner scanner(raw_, rules_);
        // The name last read, the code tokens before it, and whether a blank or comment followed it.
        std::optional<SQLFunctionCall> pending;
        std::string_view before;
        bool castBefore = false;
        std::string_view previous;
        std::string_view previous2;
        const auto flushDotted = [&] { return !(afterDot && pending && pending->afterDot) || visit(*pending); };
        while (auto segment = scanner.next()) {
            const std::string_view text = segment->in(raw_);
            switch (segment->kind) {
            case SegmentKind::blank:
            case SegmentKind::lineComment:
            case SegmentKind::blockComment:
                if (pending) {
                    pending->spaced = true;
                }
                continue; // a name and its "(" may stand apart
            case SegmentKind::executableMarker:
                // MariaDB takes a name as a function's only when "(" follows it at once: "name/*!(" is spaced.
                if (pending) {
                    pending->spaced = true;
                }
                continue;
            case SegmentKind::word:
            case SegmentKind::quotedIdentifier: {
                if (!flushDotted()) {
                    return false;
                }
                const bool quoted = segment->kind == SegmentKind::quotedIdentifier;
                const bool dotted = previous == ".";
                pending = SQLFunctionCall{.name = quoted ? unquoted(text) : SQLLexing::asciiLower(text),
                                          .quoted = quoted,
                                          .qualified = dotted,
                                          .afterDot = dotted,
                                          .qualifier = dotted ? lastName_ : std::string(),
                                          .spaced = false};
                lastName_ = pending->name;
                before = previous;
                castBefore = previous == ":" && previous2 == ":";
                if (dotted) {
                    // The qualifier's own context decides: `INTO s.t (a)`.
                    before = qualifierBefore_;
                    castBefore = qualifierCast_;
                } else {
                    qualifierBefore_ = previous;
                    qualifierCast_ = castBefore;
                }
                break;
            }
            case SegmentKind::symbol:
                if (pending) {
                    if (text == "(") {
                        pending->afterDot = false;
                        if (isCallSite(blanked_, segment->begin, before, castBefore) && !visit(*pending)) {
                            return false;
                        }
                    } else if (!flushDotted()) {
                        return false;
                    }
                }
                pending.reset();
                if (text != ".") {
                    lastName_.clear();
                }
                break;
            default:
                lastName_.clear();
                if (!flushDotted()) {
                    return false;
                }
                pending.reset();
                break;
            }
            previous2 = previous;
            previous = text;
        }
        return flushDotted();
    }

private:
    std::string_view raw_;
    std::string_view blanked_;
    const SQLLexicalRules &rules_;
    std::string_view qualifierBefore_;
    bool qualifierCast_ = false;
    std::string lastName_; // the name before a ".", for the qualifier of the next
};

// The fast reading of one "(" at `open`: the name before it and the token before the name, read
// backwards over plain blanks only. False when a comment, quoted part or executable marker stands in
// that stretch, which only the exact reader reads right.
struct FastSite {
    bool plain = true;
    bool call = false;
    SQLFunctionCall found;
};

bool blankedThere(std::string_view raw, std::string_view blanked, std::size_t pos)
{
    return raw[pos] != blanked[pos];
}

FastSite readSite(std::string_view raw, std::string_view blanked, std::size_t open)
{
    FastSite site;
    std::size_t pos = open;
    while (pos > 0 && SQLLexing::isBlank(blanked[pos - 1])) {
        if (blankedThere(raw, blanked, pos - 1)) {
            site.plain = false;
            return site;
        }
        --pos;
    }
    const std::size_t nameEnd = pos;
    while (pos > 0 && SQLScanner::isWordByte(blanked[pos - 1])) {
        --pos;
    }
    if (pos == nameEnd) {
        // "(" after a symbol, or a blanked quoted name that only the exact reader reads.
        site.plain = pos == 0 || !blankedThere(raw, blanked, pos - 1);
        return site;
    }
    const std::size_t nameBegin = pos;
    site.found.name = SQLLexing::asciiLower(blanked.substr(nameBegin, nameEnd - nameBegin));
    site.found.spaced = nameEnd != open;
    // The token before the name, and for `s.name` the token before the qualifier.
    for (int hop = 0; hop < 2; ++hop) {
        while (pos > 0 && SQLLexing::isBlank(blanked[pos - 1])) {
            if (blankedThere(raw, blanked, pos - 1)) {
                site.plain = false;
                return site;
            }
            --pos;
        }
        if (pos == 0) {
            site.call = true;
            return site;
        }
        if (blankedThere(raw, blanked, pos - 1)) {
            site.plain = false; // a quoted qualifier or word
            return site;
        }
        const std::size_t end = pos;
        while (pos > 0 && SQLScanner::isWordByte(blanked[pos - 1])) {
            --pos;
        }
        if (pos == end) {
            const char symbol = blanked[pos - 1];
            if (symbol == '.' && hop == 0) {
                site.found.qualified = true;
                --pos;
                while (pos > 0 && SQLLexing::isBlank(blanked[pos - 1])) {
                    if (blankedThere(raw, blanked, pos - 1)) {
                        site.plain = false;
                        return site;
                    }
                    --pos;
                }
                const std::size_t qualifierEnd = pos;
                while (pos > 0 && SQLScanner::isWordByte(blanked[pos - 1])) {
                    --pos;
                }
                if (pos == qualifierEnd) {
                    site.plain = false; // `(x).f(` or a quoted schema
                    return site;
                }
                site.found.qualifier = SQLLexing::asciiLower(blanked.substr(pos, qualifierEnd - pos));
                continue;
            }
            const bool cast = symbol == ':' && pos >= 2 && blanked[pos - 2] == ':';
            site.call = isCallSite(blanked, open, blanked.substr(pos - 1, 1), cast);
            return site;
        }
        site.call = isCallSite(blanked, open, blanked.substr(pos, end - pos), false);
        return site;
    }
    return site;
}

void collect(std::string_view sql, const SQLLexicalRules &rules, std::vector<SQLFunctionCall> &calls)
{
    const std::string blanked = SQLLexing::blankedInPlace(sql, rules);
    ExactReader(sql, blanked, rules).read(true, [&](const SQLFunctionCall &call) {
        addOnce(calls, call);
        return true;
    });
}

} // namespace

bool forEachWrittenCall(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                        const std::function<bool(const SQLFunctionCall &)> &visit)
{
    // Most statements hold their calls plainly (`count(*)`, `VALUES (`): read backwards from each "(".
    // The first one that a comment or quoted part touches hands the whole statement to the exact reader,
    // which visits every call again from the start.
    for (std::size_t pos = 0; pos < blanked.size(); ++pos) {
        const void *hit = std::memchr(blanked.data() + pos, '(', blanked.size() - pos);
        if (hit == nullptr) {
            return true;
        }
        pos = static_cast<std::size_t>(static_cast<const char *>(hit) - blanked.data());
        const FastSite site = readSite(raw, blanked, pos);
        if (!site.plain) {
            return ExactReader(raw, blanked, rules).read(false, visit);
        }
        if (site.call && !visit(site.found)) {
            return false;
        }
    }
    return true;
}

bool forEachCalledName(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                       const std::function<bool(const SQLFunctionCall &)> &visit)
{
    return ExactReader(raw, blanked, rules).read(true, visit);
}

std::vector<SQLFunctionCall> calledFunctions(std::string_view sql, SQLDialect dialect)
{
    std::vector<SQLFunctionCall> calls;
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        collect(sql, rules, calls);
    }
    return calls;
}

} // namespace vorndb
