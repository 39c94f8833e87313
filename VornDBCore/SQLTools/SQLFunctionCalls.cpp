#include "VornDBCore/SQLTools/SQLFunctionCalls.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <algorithm>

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

void addOnce(std::vector<SQLFunctionCall> &calls, SQLFunctionCall call)
{
    if (std::find(calls.begin(), calls.end(), call) == calls.end()) {
        calls.push_back(std::move(call));
    }
}

void collect(std::string_view sql, const SQLLexicalRules &rules, std::vector<SQLFunctionCall> &calls)
{
    SQLScanner scanner(sql, rules);
    // The name last read and whether a "." stood before it; cleared by any other code token.
    std::optional<SQLFunctionCall> pending;
    std::string_view previousCode;
    while (auto segment = scanner.next()) {
        const std::string_view text = segment->in(sql);
        switch (segment->kind) {
        case SegmentKind::blank:
        case SegmentKind::lineComment:
        case SegmentKind::blockComment:
        case SegmentKind::executableMarker: continue; // a name and its "(" may stand apart
        case SegmentKind::word:
        case SegmentKind::quotedIdentifier: {
            if (pending && pending->afterDot) {
                addOnce(calls, *pending);
            }
            const bool quoted = segment->kind == SegmentKind::quotedIdentifier;
            const bool afterDot = previousCode == ".";
            pending = SQLFunctionCall{.name = quoted ? unquoted(text) : SQLLexing::asciiLower(text),
                                      .quoted = quoted,
                                      .qualified = afterDot,
                                      .afterDot = afterDot};
            break;
        }
        case SegmentKind::symbol:
            if (pending) {
                if (text == "(") {
                    pending->afterDot = false;
                    addOnce(calls, *pending);
                } else if (pending->afterDot) {
                    addOnce(calls, *pending);
                }
            }
            pending.reset();
            break;
        default:
            if (pending && pending->afterDot) {
                addOnce(calls, *pending);
            }
            pending.reset();
            break;
        }
        previousCode = text;
    }
    if (pending && pending->afterDot) {
        addOnce(calls, *pending);
    }
}

} // namespace

std::vector<SQLFunctionCall> calledFunctions(std::string_view sql, SQLDialect dialect)
{
    std::vector<SQLFunctionCall> calls;
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        collect(sql, rules, calls);
    }
    return calls;
}

} // namespace vorndb
