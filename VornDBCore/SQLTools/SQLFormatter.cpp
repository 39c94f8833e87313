// SQLAnalyzerAndFormatter::formatSQL: keyword casing and clause layout over the tokenizer's tokens.

#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace vorndb {

namespace {

// Entries are in capitals and looked up by exact match, so callers raise a word first. Every word
// used in clauses(), and the AND and OR of the layout, must be here too, or a lower-case spelling
// would not be recognised there.
const std::unordered_set<std::string_view> &keywords()
{
    static const std::unordered_set<std::string_view> set = {
        "SELECT",  "FROM",   "WHERE",      "AND",         "OR",       "NOT",     "IN",      "IS",         "NULL",
        "AS",      "INNER",  "LEFT",       "RIGHT",       "FULL",     "OUTER",   "CROSS",   "JOIN",       "ON",
        "USING",   "GROUP",  "BY",         "HAVING",      "ORDER",    "ASC",     "DESC",    "LIMIT",      "OFFSET",
        "INSERT",  "INTO",   "VALUES",     "UPDATE",      "SET",      "DELETE",  "CREATE",  "ALTER",      "DROP",
        "TABLE",   "VIEW",   "INDEX",      "TRIGGER",     "PRIMARY",  "KEY",     "FOREIGN", "REFERENCES", "UNIQUE",
        "DEFAULT", "CHECK",  "CONSTRAINT", "DISTINCT",    "UNION",    "ALL",     "EXCEPT",  "INTERSECT",  "CASE",
        "WHEN",    "THEN",   "ELSE",       "END",         "EXISTS",   "BETWEEN", "LIKE",    "ILIKE",      "RETURNING",
        "BEGIN",   "COMMIT", "ROLLBACK",   "TRANSACTION", "TRUNCATE", "PRAGMA",  "EXPLAIN", "WITH",       "RECURSIVE"};
    return set;
}

// The clause phrases, longer forms before their shorter ones, already cut into words.
const std::vector<std::vector<std::string_view>> &clauses()
{
    // The first match wins, so "UNION ALL" must precede "UNION", or ALL would be left over as a
    // plain word. The join forms are whole phrases so that LEFT or INNER starts the new line
    // instead of ending the one before.
    static const std::vector<std::vector<std::string_view>> list = {{"INNER", "JOIN"},
                                                                    {"LEFT", "OUTER", "JOIN"},
                                                                    {"RIGHT", "OUTER", "JOIN"},
                                                                    {"FULL", "OUTER", "JOIN"},
                                                                    {"LEFT", "JOIN"},
                                                                    {"RIGHT", "JOIN"},
                                                                    {"FULL", "JOIN"},
                                                                    {"CROSS", "JOIN"},
                                                                    {"GROUP", "BY"},
                                                                    {"ORDER", "BY"},
                                                                    {"UNION", "ALL"},
                                                                    {"INSERT", "INTO"},
                                                                    {"DELETE", "FROM"},
                                                                    {"SELECT"},
                                                                    {"FROM"},
                                                                    {"WHERE"},
                                                                    {"JOIN"},
                                                                    {"HAVING"},
                                                                    {"LIMIT"},
                                                                    {"OFFSET"},
                                                                    {"VALUES"},
                                                                    {"SET"},
                                                                    {"UNION"},
                                                                    {"RETURNING"}};
    return list;
}

// Expects `at` to be below the token count, as the unsigned subtraction would wrap beyond it, and
// keywords already raised. A comment between the words of a phrase prevents the match. The pointer
// refers to the static list and stays valid.
const std::vector<std::string_view> *matchClause(std::size_t at, const std::vector<SQLToken> &tokens)
{
    for (const auto &phrase : clauses()) {
        if (tokens.size() - at < phrase.size()) {
            continue;
        }
        bool matches = true;
        for (std::size_t k = 0; k < phrase.size() && matches; ++k) {
            matches = tokens[at + k].kind == SQLToken::Kind::word && tokens[at + k].text == phrase[k];
        }
        if (matches) {
            return &phrase;
        }
    }
    return nullptr;
}

// A line feed is left out on purpose: trimming must stop at a line break already written, such as
// the one after a "--" comment.
bool isHorizontalBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The output of one statement. Quoted parts and comments are kept as written: the blank trimming and
// the line clean-up touch only the text the formatter itself wrote.
class FormattedText {
public:
    void append(std::string_view text) { text_.append(text); }
    void appendVerbatim(std::string_view token)
    {
        // The range is taken before the text grows. Ranges are added in ascending order and do not
        // overlap, which finish() relies on to walk them with one index.
        verbatim_.emplace_back(text_.size(), text_.size() + token.size());
        text_.append(token);
    }
    void trimBlanks()
    {
        // Trimming stops at the end of the last verbatim part, so after a quoted 'a ' only the
        // blank added behind the quote goes.
        const std::size_t floor = verbatim_.empty() ? 0 : verbatim_.back().second;
        while (text_.size() > floor && isHorizontalBlank(text_.back())) {
            text_.pop_back();
        }
    }
    bool empty() const { return text_.empty(); }
    bool endsWithLineFeed() const { return !text_.empty() && text_.back() == '\n'; }

    // Cuts at the line feeds the formatter wrote, drops trailing blanks and the lines left empty.
    std::string finish() const
    {
        std::string result;
        result.reserve(text_.size());
        std::size_t nextVerbatim = 0;
        std::size_t lineBegin = 0;
        std::size_t lineFloor = 0; // trailing blanks are removed down to here, not into a verbatim part
        auto closeLine = [&](std::size_t lineEnd) {
            // The floor protects blanks that belong to a quote or comment at the line's end. Only
            // trailing blanks go, so the indent before AND stays.
            while (lineEnd > std::max(lineBegin, lineFloor) && isHorizontalBlank(text_[lineEnd - 1])) {
                --lineEnd;
            }
            if (lineEnd > lineBegin) {
                // The line feed is written before a line and only when one precedes it, so the
                // result has none added at either end.
                if (!result.empty()) {
                    result.push_back('\n');
                }
                result.append(text_, lineBegin, lineEnd - lineBegin);
            }
        };
        std::size_t pos = 0;
        while (pos < text_.size()) {
            if (nextVerbatim < verbatim_.size() && verbatim_[nextVerbatim].first == pos) {
                // Jumps over the whole part, so a line feed inside a quote or comment does not cut
                // a line. The index moves on even for an empty range, which keeps the loop
                // advancing.
                pos = lineFloor = verbatim_[nextVerbatim++].second;
                continue;
            }
            if (text_[pos] == '\n') {
                closeLine(pos);
                lineBegin = lineFloor = pos + 1;
            }
            ++pos;
        }
        // The last line has no line feed to close it.
        closeLine(text_.size());
        return result;
    }

private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> verbatim_;
};

bool isWord(const SQLToken &token, std::string_view text)
{
    return token.kind == SQLToken::Kind::word && token.text == text;
}

// "(" gets a blank before it only after the keywords IN, VALUES, AND, OR and after "=", never after a
// name: "MIN (x)" is a syntax error on MySQL.
bool spacedParenthesisFollows(const SQLToken *previous)
{
    if (previous == nullptr) {
        return false;
    }
    if (previous->kind == SQLToken::Kind::symbol) {
        return previous->text == "=";
    }
    // These comparisons work because keywords were raised before layout; a quoted "IN" has another
    // kind and does not match.
    return isWord(*previous, "IN") || isWord(*previous, "VALUES") || isWord(*previous, "AND") ||
           isWord(*previous, "OR");
}

struct FormattedStatement {
    std::string text;
    // A ";" written after such a statement would become part of the comment.
    bool endsInLineComment = false;
};

// Most tokens are written with a blank after them, and a later token that must sit close trims it
// again. The tokens select, a, ",", b, from, t become the lines "SELECT a, b" and "FROM t".
FormattedStatement formatSingleStatement(std::string_view statement, SQLDialect dialect)
{
    std::vector<SQLToken> tokens = SQLAnalyzerAndFormatter::tokenizePreservingQuotes(statement, dialect);
    if (tokens.empty()) {
        return {std::string(vorn::UnicodeText::trimmed(statement))};
    }
    // All keywords are raised before the layout loop because matchClause looks ahead at tokens the
    // loop has not reached.
    for (SQLToken &token : tokens) {
        if (token.kind == SQLToken::Kind::word) {
            std::string upper = SQLLexing::asciiUpper(token.text);
            if (keywords().contains(upper)) {
                token.text = std::move(upper);
            }
        }
    }

    FormattedText out;
    std::size_t depth = 0;
    // Points into the token vector, which must not change during the loop.
    const SQLToken *previous = nullptr;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SQLToken &token = tokens[i];
        switch (token.kind) {
        case SQLToken::Kind::symbol:
            if (token.text == "(") {
                out.trimBlanks();
                out.append(spacedParenthesisFollows(previous) ? " (" : "(");
                ++depth;
            } else if (token.text == ")") {
                out.trimBlanks();
                out.append(") ");
                // An unmatched ")" leaves the depth at zero; wrapping round would switch off
                // clause breaks for the rest of the statement.
                depth = depth > 0 ? depth - 1 : 0;
            } else if (token.text == "," || token.text == ".") {
                // Turns "a , b" into "a, b" and "t . c" into "t.c".
                out.trimBlanks();
                out.append(token.text == "," ? ", " : ".");
            } else {
                out.append(token.text);
                out.append(" ");
            }
            break;
        case SQLToken::Kind::comment:
            out.appendVerbatim(token.text);
            // Whatever follows a "--" comment on the same line would become part of it, hence the
            // line feed.
            out.append(token.text.starts_with("--") ? "\n" : " ");
            break;
        case SQLToken::Kind::quoted:
            out.appendVerbatim(token.text);
            out.append(" ");
            break;
        case SQLToken::Kind::word:
            // Inside parentheses words are written in sequence, so a subquery gets no clause
            // breaks.
            if (depth > 0) {
                out.append(token.text);
                out.append(" ");
            } else if (const auto *phrase = matchClause(i, tokens)) {
                if (!out.empty()) {
                    // Trimming comes first, since blanks after a line feed would hide it from the
                    // test below.
                    out.trimBlanks();
                    if (!out.endsWithLineFeed()) {
                        out.append("\n");
                    }
                }
                for (std::string_view word : *phrase) {
                    out.append(word);
                    out.append(" ");
                }
                // The loop adds the last step itself: for "GROUP BY" this adds one. It also makes
                // `previous` the phrase's last word, so "(" after VALUES gets its blank.
                i += phrase->size() - 1;
            } else if (token.text == "AND" || token.text == "OR") {
                if (!out.empty()) {
                    out.trimBlanks();
                    // After a "--" comment this makes a second line feed; finish() drops the empty
                    // line between them.
                    out.append("\n  ");
                }
                out.append(token.text);
                out.append(" ");
            } else {
                out.append(token.text);
                out.append(" ");
            }
            break;
        }
        previous = &tokens[i];
    }
    const SQLToken &last = tokens.back();
    return {out.finish(), last.kind == SQLToken::Kind::comment && last.text.starts_with("--")};
}

} // namespace

// Formats each statement on its own and joins them again. Statements A and B from a text that ends
// in ";" come out as "A;", an empty line and "B;".
std::string SQLAnalyzerAndFormatter::formatSQL(std::string_view sql, SQLDialect dialect)
{
    const std::vector<std::string> statements = splitStatements(sql, dialect);
    const std::string_view trimmed = vorn::UnicodeText::trimmed(sql);
    // A text without statements, such as one holding only comments, is returned trimmed but
    // otherwise unformatted.
    if (statements.empty()) {
        return std::string(trimmed);
    }
    std::string formatted;
    bool endsInLineComment = false;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i > 0) {
            // The flag still describes the statement before this one. After a line comment the ";"
            // needs its own line, or it would be commented out.
            formatted.append(endsInLineComment ? "\n;\n\n" : ";\n\n");
        }
        FormattedStatement statement = formatSingleStatement(statements[i], dialect);
        formatted.append(statement.text);
        endsInLineComment = statement.endsInLineComment;
    }
    // Only a ";" that ends a statement is kept: one inside an unterminated quote or comment is text.
    if (trimmed.ends_with(';') &&
        vorn::UnicodeText::trimmed(stripCommentsAndLiterals(trimmed, dialect)).ends_with(';')) {
        formatted.append(endsInLineComment ? "\n;" : ";");
    }
    return formatted;
}

} // namespace vorndb
