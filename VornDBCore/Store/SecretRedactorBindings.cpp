#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vorndb::secrets {
namespace {

using Kind = SQLScanner::SegmentKind;
using Segment = SQLScanner::Segment;

// Which arguments of an encryption, HMAC or password-hashing call are keys or passwords (bit n for the
// n-th argument, from 0). MySQL's ENCRYPT takes the password first, pgcrypto's the key second; ENCODE and
// DECODE take a password only on MySQL (elsewhere the second argument names a format).
std::uint8_t keyArguments(std::string_view name, SQLDialect dialect)
{
    struct Function {
        std::string_view upper;
        std::uint8_t arguments;
    };
    static constexpr Function functions[] = {{"AES_ENCRYPT", 1u << 1},
                                             {"AES_DECRYPT", 1u << 1},
                                             {"DES_ENCRYPT", 1u << 1},
                                             {"DES_DECRYPT", 1u << 1},
                                             {"PGP_SYM_ENCRYPT", 1u << 1},
                                             {"PGP_SYM_DECRYPT", 1u << 1},
                                             {"PGP_SYM_ENCRYPT_BYTEA", 1u << 1},
                                             {"PGP_SYM_DECRYPT_BYTEA", 1u << 1},
                                             {"PGP_PUB_DECRYPT", 1u << 2},
                                             {"PGP_PUB_DECRYPT_BYTEA", 1u << 2},
                                             {"HMAC", 1u << 1},
                                             {"ENCRYPT_IV", 1u << 1},
                                             {"DECRYPT_IV", 1u << 1},
                                             {"CRYPT", 1u << 0},
                                             {"OLD_PASSWORD", 1u << 0}};
    for (const Function &function : functions) {
        if (is(name, function.upper)) {
            return function.arguments;
        }
    }
    if (is(name, "ENCRYPT") || is(name, "DECRYPT")) {
        return dialect == SQLDialect::mysql ? (is(name, "ENCRYPT") ? 1u << 0 : 1u << 1) : 1u << 1;
    }
    if (dialect == SQLDialect::mysql && (is(name, "ENCODE") || is(name, "DECODE"))) {
        return 1u << 1;
    }
    return 0;
}

// Words that end a value bound to a name where the value began: the next clause or condition.
bool endsBoundValue(std::string_view word)
{
    static constexpr std::string_view words[] = {
        "WHERE", "AND",    "OR",        "FROM",   "RETURNING", "WHEN",   "THEN",   "ELSE",   "END",  "ON",
        "LIMIT", "ORDER",  "GROUP",     "HAVING", "USING",     "SET",    "VALUES", "SELECT", "INTO", "WITH",
        "UNION", "EXCEPT", "INTERSECT", "OFFSET", "FOR",       "WINDOW", "RESET",  "IN",     "LIKE", "IS"};
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view upper) { return is(word, upper); });
}

// A quoted name without its quotes: "password", `api_key`, [token].
std::string_view unquoted(std::string_view quoted)
{
    if (quoted.size() >= 2) {
        return quoted.substr(1, quoted.size() - 2);
    }
    return {};
}

// Follows one reading of a text for values bound to what names a secret: `name = value`, `name := value`,
// `name => value`, `SET name TO value`, an option and its literal (`password 'x'`, `"password" 'x'`), a
// text naming a secret and the argument after it (set_config('app.token', value)), the values an INSERT
// or REPLACE gives a column named so (in VALUES rows or the list of a SELECT), and the key arguments of
// encryption and HMAC calls. Every literal (text or number) inside such a value goes.
class Bindings {
public:
    Bindings(std::string_view sql, SQLDialect dialect) : sql_(sql), dialect_(dialect) {}

    void feed(const Segment &segment, std::vector<Span> &spans)
    {
        const std::string_view text = segment.in(sql_);
        const std::optional<Span> literal = literalOf(segment);
        if (literal && isSecretLiteral()) {
            spans.push_back(*literal);
        }
        const Named named = named_;
        named_ = Named::none;
        const std::uint8_t call = pendingCall_;
        pendingCall_ = 0;
        if (named == Named::option && literal) { // password 'x', pin 1234
            spans.push_back(*literal);
            bound_ = depth_;
        }
        switch (segment.kind) {
        case Kind::terminator: *this = Bindings(sql_, dialect_); return;
        case Kind::string:
            if (SecretNames::meansSecret(unquoted(text))) {
                named_ = Named::text;
            }
            return;
        case Kind::quotedIdentifier:
            if (SecretNames::meansSecret(unquoted(text))) {
                named_ = Named::option;
                markColumn();
            }
            return;
        case Kind::word:
            if (!literal) {
                word(text, named);
            }
            return;
        case Kind::symbol:
            if (!literal) {
                symbol(text.front(), named, call);
            }
            return;
        default: return;
        }
    }

private:
    enum class Named { none, option, text };
    enum class Insert { none, target, columns, afterColumns, values, select };

    std::optional<Span> literalOf(const Segment &segment) const
    {
        if (segment.kind == Kind::string || segment.kind == Kind::dollarQuoted) {
            return Span{segment.begin, segment.end};
        }
        if (segment.kind == Kind::word || segment.kind == Kind::symbol) {
            const auto digit = [&](std::size_t at) { return at < sql_.size() && sql_[at] >= '0' && sql_[at] <= '9'; };
            if (digit(segment.begin) || (sql_[segment.begin] == '.' && digit(segment.begin + 1))) {
                return Span{segment.begin, segment.end};
            }
        }
        return std::nullopt;
    }

    bool isSecretLiteral() const
    {
        if (bound_ && depth_ >= *bound_) {
            return true;
        }
        if (keyedCalls_ > 0) {
            return true;
        }
        const bool insertValue = (insert_ == Insert::values && depth_ > insertDepth_) ||
                                 (insert_ == Insert::select && depth_ >= insertDepth_);
        return insertValue && column_ < secretColumns_.size() && secretColumns_[column_];
    }

    void markColumn()
    {
        if (insert_ == Insert::columns && depth_ == insertDepth_ + 1) {
            secretColumns_.resize(std::max(secretColumns_.size(), column_ + 1));
            secretColumns_[column_] = true;
        }
    }

    void word(std::string_view text, Named named)
    {
        if (bound_ && depth_ == *bound_ && endsBoundValue(text)) {
            bound_.reset();
        }
        if (named == Named::option && is(text, "TO")) {
            bound_ = depth_;
        }
        switch (insert_) {
        case Insert::none: break;
        case Insert::target:
            if (is(text, "VALUES") || is(text, "VALUE") || is(text, "SELECT") || is(text, "SET") ||
                is(text, "DEFAULT") || is(text, "TABLE") || is(text, "WITH")) {
                insert_ = Insert::none;
            }
            break;
        case Insert::columns: break;
        case Insert::afterColumns:
            if (is(text, "VALUES") || is(text, "VALUE")) {
                insert_ = Insert::values;
            } else if (is(text, "SELECT")) {
                insert_ = Insert::select;
                column_ = 0;
            } else if (!is(text, "OVERRIDING") && !is(text, "SYSTEM") && !is(text, "USER")) {
                insert_ = Insert::none;
            }
            break;
        case Insert::values:
            if (depth_ == insertDepth_ && !is(text, "VALUES") && !is(text, "VALUE") && !is(text, "ROW")) {
                insert_ = Insert::none;
            }
            break;
        case Insert::select:
            if (depth_ == insertDepth_ && endsBoundValue(text) && !is(text, "SELECT")) {
                insert_ = Insert::none;
            }
            break;
        }
        if (insert_ == Insert::columns && SecretNames::meansSecret(text)) {
            markColumn();
        }
        if (is(text, "INSERT") || (is(text, "REPLACE") && firstWord_)) {
            insert_ = Insert::target;
            insertDepth_ = depth_;
            secretColumns_.clear();
            column_ = 0;
        }
        firstWord_ = false;
        if (SecretNames::meansSecret(text)) {
            named_ = Named::option;
        }
        pendingCall_ = keyArguments(text, dialect_);
    }

    void symbol(char c, Named named, std::uint8_t call)
    {
        firstWord_ = false;
        switch (c) {
        case '(':
            ++depth_;
            if (call != 0) {
                calls_.push_back({depth_, 0, call});
                keyedCalls_ += calls_.back().inKey() ? 1 : 0;
            }
            if (insert_ == Insert::target && depth_ == insertDepth_ + 1) {
                insert_ = Insert::columns;
                column_ = 0;
            } else if (insert_ == Insert::values && depth_ == insertDepth_ + 1) {
                column_ = 0;
            }
            return;
        case ')':
            while (!calls_.empty() && calls_.back().depth >= depth_) {
                keyedCalls_ -= calls_.back().inKey() ? 1 : 0;
                calls_.pop_back();
            }
            if (bound_ && depth_ <= *bound_) {
                bound_.reset();
            }
            if (insert_ == Insert::columns && depth_ == insertDepth_ + 1) {
                insert_ = Insert::afterColumns;
            } else if (insert_ == Insert::select && depth_ <= insertDepth_) {
                insert_ = Insert::none;
            }
            depth_ = std::max(depth_ - 1, 0);
            return;
        case ',':
            if (!calls_.empty() && calls_.back().depth == depth_) {
                keyedCalls_ -= calls_.back().inKey() ? 1 : 0;
                ++calls_.back().argument;
                keyedCalls_ += calls_.back().inKey() ? 1 : 0;
            }
            if (bound_ && depth_ == *bound_) {
                bound_.reset();
            }
            if (named == Named::text) { // set_config('app.api_token', value)
                bound_ = depth_;
            }
            if ((insert_ == Insert::columns || insert_ == Insert::values) && depth_ == insertDepth_ + 1) {
                ++column_;
            } else if (insert_ == Insert::select && depth_ == insertDepth_) {
                ++column_;
            }
            return;
        case '=':
            if (named != Named::none) {
                bound_ = depth_;
            }
            return;
        case ':': named_ = named; return; // :=
        default: return;
        }
    }

    struct Call {
        int depth = 0;
        int argument = 0;
        std::uint8_t keys = 0;

        bool inKey() const { return argument < 8 && ((keys >> argument) & 1u) != 0; }
    };

    std::string_view sql_;
    SQLDialect dialect_;
    int depth_ = 0;
    std::optional<int> bound_; // the depth at which a bound value runs
    Named named_ = Named::none;
    std::uint8_t pendingCall_ = 0;
    std::vector<Call> calls_;
    int keyedCalls_ = 0; // calls whose current argument is a key: a literal needs no walk over them all
    Insert insert_ = Insert::none;
    int insertDepth_ = 0;
    std::vector<bool> secretColumns_;
    std::size_t column_ = 0;
    bool firstWord_ = true;
};

// The user part of each URL in a literal (https://TOKEN@host/, s3://KEY:SECRET@bucket): up to the "@"
// that comes before the host's end. A password not percent-encoded may hold "/", so the "@" is looked
// for up to the next blank or quote.
void urlUserParts(std::string_view sql, const Segment &segment, std::vector<Span> &spans)
{
    const std::string_view literal = segment.in(sql);
    // A run of text without blanks or quotes is searched for its last "@" once, however many "://" it
    // holds.
    std::size_t runEnd = 0;
    std::size_t lastAt = std::string_view::npos;
    for (std::size_t scheme = literal.find("://"); scheme != std::string_view::npos;
         scheme = literal.find("://", scheme + 3)) {
        const std::size_t begin = scheme + 3;
        if (begin >= runEnd) {
            runEnd = std::min(literal.find_first_of(" \t\n\r'\"", begin), literal.size());
            lastAt = literal.substr(begin, runEnd - begin).rfind('@');
            lastAt = lastAt == std::string_view::npos ? lastAt : begin + lastAt;
        }
        if (lastAt != std::string_view::npos && lastAt > begin) {
            spans.push_back({segment.begin + begin, segment.begin + lastAt});
        }
    }
}

// The values of JSON members named like secrets in a literal ('{"password": "x", "api_key": 42}'): the
// value runs to its closing quote, or for a bare value to the next "," or "}".
void jsonSecretMembers(std::string_view sql, const Segment &segment, std::vector<Span> &spans)
{
    // Without the closing quote: the value of a member left open must not take the literal's end too.
    std::string_view literal = segment.in(sql);
    literal.remove_suffix(std::min(segment.closing, literal.size()));
    for (std::size_t colon = literal.find(':'); colon != std::string_view::npos; colon = literal.find(':', colon + 1)) {
        std::size_t nameEnd = colon;
        while (nameEnd > 0 && (literal[nameEnd - 1] == ' ' || literal[nameEnd - 1] == '\t')) {
            --nameEnd;
        }
        if (nameEnd < 2 || literal[nameEnd - 1] != '"') {
            continue;
        }
        const std::size_t nameBegin = literal.rfind('"', nameEnd - 2);
        if (nameBegin == std::string_view::npos ||
            !SecretNames::meansSecret(literal.substr(nameBegin + 1, nameEnd - nameBegin - 2))) {
            continue;
        }
        std::size_t value = colon + 1;
        while (value < literal.size() && (literal[value] == ' ' || literal[value] == '\t')) {
            ++value;
        }
        std::size_t end = value;
        if (value < literal.size() && literal[value] == '"') {
            end = value + 1;
            while (end < literal.size() && literal[end] != '"') {
                end += literal[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, literal.size());
        } else {
            end = std::min(literal.find_first_of(",}\n", value), literal.size());
        }
        if (end > value) {
            spans.push_back({segment.begin + value, segment.begin + end});
        }
    }
}

} // namespace

void boundSecrets(std::string_view sql, const SQLLexicalRules &rules, SQLDialect dialect, std::vector<Span> &spans)
{
    Bindings bindings(sql, dialect);
    SQLScanner scanner(sql, rules);
    while (const auto segment = scanner.next()) {
        switch (segment->kind) {
        case Kind::blank:
        case Kind::lineComment:
        case Kind::blockComment:
        case Kind::executableMarker: continue;
        case Kind::string:
        case Kind::dollarQuoted:
        case Kind::quotedIdentifier:
            urlUserParts(sql, *segment, spans);
            jsonSecretMembers(sql, *segment, spans);
            break;
        default: break;
        }
        bindings.feed(*segment, spans);
    }
}

} // namespace vorndb::secrets
