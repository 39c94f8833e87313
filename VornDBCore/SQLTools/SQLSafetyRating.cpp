// SQLAnalyzerAndFormatter::assessSafety: the rule table over the first word of every statement, and over
// the statements that a statement runs inside itself.

#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLCallRating.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornDBCore/SQLTools/SQLInsertTarget.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/SQLTools/SQLWords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace vorndb {

namespace {

struct Rule {
    SQLSafetyLevel level;
    std::string keyword;
    std::string reasonEN;
    std::string reasonTR;
};

bool contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

void apply(SQLSafetyAssessment &assessment, const Rule &rule)
{
    if (!contains(assessment.matchedKeywords, rule.keyword)) {
        assessment.matchedKeywords.push_back(rule.keyword);
    }
    if (!contains(assessment.reasonsEN, rule.reasonEN)) {
        assessment.reasonsEN.push_back(rule.reasonEN);
        assessment.reasonsTR.push_back(rule.reasonTR);
    }
    assessment.level = std::max(assessment.level, rule.level);
}

Rule deleteRule(bool topLevelWhere)
{
    if (topLevelWhere) {
        return {SQLSafetyLevel::caution, "DELETE", "DELETE statement modifies existing data.",
                "DELETE ifadesi mevcut verileri siler."};
    }
    return {SQLSafetyLevel::destructive, "DELETE_NO_WHERE",
            "DELETE statement without a WHERE clause affects every row in the table.",
            "WHERE koşulu olmayan DELETE ifadesi tablodaki tüm satırları siler."};
}

Rule updateRule(bool topLevelWhere)
{
    if (topLevelWhere) {
        return {SQLSafetyLevel::caution, "UPDATE", "UPDATE statement modifies existing rows.",
                "UPDATE ifadesi mevcut satırları günceller."};
    }
    return {SQLSafetyLevel::destructive, "UPDATE_NO_WHERE",
            "UPDATE statement without a WHERE clause updates every row in the table.",
            "WHERE koşulu olmayan UPDATE ifadesi tablodaki tüm satırları günceller."};
}

Rule mergeRule(bool deletes, bool updatesEveryMatch)
{
    if (deletes) {
        return {SQLSafetyLevel::destructive, "MERGE_DELETE", "MERGE statement deletes the rows it matches.",
                "MERGE ifadesi eşleşen satırları siler."};
    }
    if (updatesEveryMatch) {
        return {SQLSafetyLevel::destructive, "MERGE_UPDATE",
                "MERGE statement updates every row it matches, with no further condition.",
                "MERGE ifadesi eşleşen her satırı başka bir koşul olmadan günceller."};
    }
    return {SQLSafetyLevel::caution, "MERGE", "MERGE statement writes changes to the database.",
            "MERGE ifadesi veritabanında değişiklik yapar."};
}

Rule hiddenBodyRule(const std::string &word)
{
    return {SQLSafetyLevel::destructive, word,
            word + " runs statements that the text does not show; they may change or delete data.",
            word + " metinde görünmeyen ifadeler çalıştırır; bunlar verileri değiştirebilir ya da silebilir."};
}

Rule ambiguityRule()
{
    return {SQLSafetyLevel::destructive, "AMBIGUOUS",
            "Databases could cut this text into different statements; it cannot be rated safely.",
            "Veritabanları bu metni farklı ifadelere bölebilir; güvenle değerlendirilemez."};
}

Rule replaceFromQueryRule(const std::string &word)
{
    return {SQLSafetyLevel::destructive, word + "_FROM_QUERY",
            word + " fed by a query can delete and rewrite every existing row it meets.",
            "Bir sorgudan beslenen " + word + " karşılaştığı her mevcut satırı silip yeniden yazabilir."};
}

Rule replaceRule()
{
    return {SQLSafetyLevel::destructive, "REPLACE",
            "REPLACE deletes every existing row a new row's key meets, with whatever its foreign keys cascade to.",
            "REPLACE, yeni bir satırın anahtarının karşılaştığı her mevcut satırı, yabancı anahtarlarının "
            "zincirlediği satırlarla birlikte siler."};
}

Rule conflictReplaceRule()
{
    return {SQLSafetyLevel::destructive, "INSERT_MAY_REPLACE",
            "INSERT fed by a query into a table whose key may say ON CONFLICT REPLACE deletes every existing row "
            "it meets.",
            "Anahtarı ON CONFLICT REPLACE diyebilen bir tabloya sorgudan beslenen INSERT karşılaştığı her mevcut "
            "satırı siler."};
}

Rule renameOntoRule()
{
    return {SQLSafetyLevel::destructive, "RENAME_ONTO",
            "RENAME moves several names at once: one may take a name another moves away from, so what the name "
            "meant is replaced.",
            "RENAME birden çok adı birlikte taşır: biri, başkasının bıraktığı adı alabilir; adın gösterdiği şeyin "
            "yerine başkası geçer."};
}

Rule upsertFromQueryRule()
{
    return {SQLSafetyLevel::destructive, "UPSERT_FROM_QUERY",
            "INSERT fed by a query updates, with no condition, every existing row it meets.",
            "Bir sorgudan beslenen INSERT karşılaştığı her mevcut satırı koşulsuz günceller."};
}

Rule largeObjectRule(bool removesOrOverwrites)
{
    if (removesOrOverwrites) {
        return {SQLSafetyLevel::destructive, "LARGE_OBJECT_REMOVE",
                "Calls a function that removes or overwrites large objects, or writes a file on the server.",
                "Büyük nesneleri silen ya da üzerine yazan veya sunucuda bir dosya yazan bir fonksiyon çağırıyor."};
    }
    return {SQLSafetyLevel::caution, "LARGE_OBJECT_WRITE", "Calls a function that creates large objects.",
            "Büyük nesneler oluşturan bir fonksiyon çağırıyor."};
}

// One reason for every statement it does not know: a text is rated as its statements are one by one,
// and a reason naming each first word would tell apart texts that split differently.
Rule unknownStatementRule()
{
    return {SQLSafetyLevel::caution, "UNKNOWN_STATEMENT", "A statement is not known to leave data unchanged.",
            "Bir ifadenin verileri değiştirmediği bilinmiyor."};
}

Rule schemaTableWriteRule()
{
    return {SQLSafetyLevel::destructive, "SCHEMA_TABLE_WRITE",
            "Writes to the database's own schema table, which can remove tables and indexes.",
            "Veritabanının kendi şema tablosuna yazar; bu tabloları ve dizinleri kaldırabilir."};
}

Rule virtualTableCommandRule()
{
    return {SQLSafetyLevel::destructive, "VIRTUAL_TABLE_COMMAND",
            "Sends a command to a virtual table (its hidden column of the table's own name); such commands "
            "can delete or rebuild all of its rows.",
            "Bir sanal tabloya komut gönderir (tablonun kendi adını taşıyan gizli sütunu); bu komutlar tüm "
            "satırlarını silebilir ya da yeniden kurabilir."};
}

Rule refreshRule()
{
    return {SQLSafetyLevel::destructive, "REFRESH_MATERIALIZED_VIEW",
            "REFRESH MATERIALIZED VIEW replaces every row of the view.",
            "REFRESH MATERIALIZED VIEW görünümün tüm satırlarını değiştirir."};
}

Rule loadReplaceRule()
{
    return {SQLSafetyLevel::destructive, "LOAD_REPLACE",
            "LOAD with REPLACE deletes and rewrites every existing row the file's rows meet.",
            "REPLACE ile LOAD, dosyanın satırlarının karşılaştığı her mevcut satırı silip yeniden yazar."};
}

Rule settingRule(const std::string &name)
{
    return {SQLSafetyLevel::caution, "PRAGMA", "PRAGMA " + name + " changes how the database works.",
            "PRAGMA " + name + " veritabanının çalışma biçimini değiştirir."};
}

Rule writableSchemaRule()
{
    return {SQLSafetyLevel::destructive, "WRITABLE_SCHEMA",
            "PRAGMA writable_schema lets plain statements rewrite or remove the schema, and can corrupt the "
            "database.",
            "PRAGMA writable_schema sıradan ifadelerin şemayı değiştirmesine ya da silmesine izin verir ve "
            "veritabanını bozabilir."};
}

bool contains(const std::vector<SQLWords::Word> &words, std::string_view word)
{
    return std::any_of(words.begin(), words.end(), [&](const SQLWords::Word &w) { return w.upper == word; });
}

using SQLLexing::isBlank;
using SQLLexing::nextNonBlank;

// The last character before `pos` that is not white space, or 0.
char previousNonBlank(std::string_view blanked, std::size_t pos)
{
    while (pos > 0 && isBlank(blanked[pos - 1])) {
        --pos;
    }
    return pos > 0 ? blanked[pos - 1] : '\0';
}

// Whether words[i] comes right after the words `before` (only blanks, comments and quoted parts between).
bool follows(std::string_view blanked, const std::vector<SQLWords::Word> &words, std::size_t i,
             std::initializer_list<std::string_view> before)
{
    if (i < before.size()) {
        return false;
    }
    std::size_t j = i - before.size();
    for (const std::string_view word : before) {
        if (words[j].upper != word || blanked.find_first_not_of(" \t\n\v\f\r", words[j].end) != words[j + 1].begin) {
            return false;
        }
        ++j;
    }
    return true;
}

bool anyBefore(const std::vector<SQLWords::Word> &words, std::size_t i, std::string_view word)
{
    return std::any_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i),
                       [&](const SQLWords::Word &w) { return w.upper == word; });
}

// A data-changing word that starts a statement of its own rather than a clause. The clauses are told by
// the words the grammar puts right before them (FOR [NO KEY] UPDATE, ON CONFLICT ... DO UPDATE, ON
// DUPLICATE KEY UPDATE, MERGE's WHEN MATCHED ... THEN): a label or alias spelled "then" or "key" ends
// with ")" or stands apart from the statement that follows. REPLACE( is the string function, OR REPLACE
// belongs to INSERT or CREATE.
bool startsInnerStatement(std::string_view blanked, const std::vector<SQLWords::Word> &words, std::size_t i)
{
    static constexpr std::array<std::string_view, 5> verbs = {"INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE"};
    const std::string &verb = words[i].upper;
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) {
        return false;
    }
    if (verb == "REPLACE") {
        return nextNonBlank(blanked, words[i].end) != '(' && !follows(blanked, words, i, {"OR"});
    }
    if (verb == "UPDATE" && (follows(blanked, words, i, {"FOR"}) || follows(blanked, words, i, {"FOR", "NO", "KEY"}) ||
                             follows(blanked, words, i, {"ON", "DUPLICATE", "KEY"}) ||
                             (follows(blanked, words, i, {"DO"}) && anyBefore(words, i, "CONFLICT")))) {
        return false;
    }
    if ((verb == "UPDATE" || verb == "DELETE") && follows(blanked, words, i, {"THEN"}) &&
        anyBefore(words, i, "MATCHED")) {
        return false;
    }
    return true;
}

// Whether an INSERT or REPLACE takes its rows from a query (SELECT, TABLE, FROM, WITH, also in
// parentheses, or a VALUES list joined to a query by UNION, EXCEPT or INTERSECT) rather than listing
// them (VALUES, VALUE, SET, DEFAULT VALUES). The name after AS is the target's alias, whatever it spells.
bool rowsComeFromQuery(std::string_view blanked, const std::vector<SQLWords::Word> &words)
{
    std::size_t depth = 0;
    std::size_t scanned = 0;
    bool listed = false;
    std::size_t listedDepth = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        for (; scanned < words[i].begin; ++scanned) {
            if (blanked[scanned] == '(') {
                ++depth;
            } else if (blanked[scanned] == ')' && depth > 0) {
                --depth;
            }
        }
        scanned = words[i].end;
        const std::string &w = words[i].upper;
        if (follows(blanked, words, i, {"AS"}) && !listed) {
            continue;
        }
        if (listed) {
            // Past a listed row only a set operator at the top brings more rows; ON and RETURNING end them.
            if (depth <= listedDepth && (w == "UNION" || w == "EXCEPT" || w == "INTERSECT")) {
                return true;
            }
            if (depth == 0 && (w == "ON" || w == "RETURNING")) {
                return false;
            }
            continue;
        }
        if (depth == 0 && (w == "SET" || w == "DEFAULT")) {
            return false;
        }
        if ((depth == 0 && w == "VALUE" && !follows(blanked, words, i, {"SYSTEM"}) &&
             !follows(blanked, words, i, {"USER"})) ||
            (w == "VALUES" && (depth == 0 || previousNonBlank(blanked, words[i].begin) == '('))) {
            listed = true;
            listedDepth = depth;
            continue;
        }
        if ((w == "SELECT" || w == "TABLE" || w == "FROM" || w == "WITH") &&
            (depth == 0 || previousNonBlank(blanked, words[i].begin) == '(')) {
            return true;
        }
    }
    return false;
}

// INSERT OR REPLACE and REPLACE fed by a query delete every row the query meets and write it anew; an
// upsert fed by a query updates them (ON DUPLICATE KEY UPDATE always, ON CONFLICT DO UPDATE unless a
// WHERE of its own follows).
std::optional<Rule> ruleForRowsFromQuery(const std::string &w, std::string_view blanked,
                                         const std::vector<SQLWords::Word> &words)
{
    if (!rowsComeFromQuery(blanked, words)) {
        return std::nullopt;
    }
    if (w == "REPLACE" || (words.size() > 2 && words[1].upper == "OR" && words[2].upper == "REPLACE")) {
        return replaceFromQueryRule("REPLACE");
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].upper != "UPDATE") {
            continue;
        }
        if (follows(blanked, words, i, {"ON", "DUPLICATE", "KEY"})) {
            return upsertFromQueryRule();
        }
        if (follows(blanked, words, i, {"DO"}) && anyBefore(words, i, "CONFLICT")) {
            std::size_t end = blanked.size();
            for (std::size_t j = i + 1; j + 1 < words.size(); ++j) {
                if (words[j].upper == "ON" && words[j + 1].upper == "CONFLICT") {
                    end = words[j].begin;
                    break;
                }
            }
            if (!SQLWords::whereAtDepthZero(blanked, words[i].end, end)) {
                return upsertFromQueryRule();
            }
        }
    }
    return std::nullopt;
}

// Whether some WHEN ... THEN UPDATE clause of a MERGE has no condition of its own (no AND).
bool mergeUpdatesEveryMatch(std::string_view blanked, const std::vector<SQLWords::Word> &words)
{
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].upper != "UPDATE" || !follows(blanked, words, i, {"THEN"})) {
            continue;
        }
        bool conditioned = false;
        for (std::size_t j = i - 1; j-- > 0;) {
            if (words[j].upper == "AND") {
                conditioned = true;
            }
            if (words[j].upper == "WHEN") {
                break;
            }
        }
        if (!conditioned) {
            return true;
        }
    }
    return false;
}

// `raw` is the statement's own text, byte for byte beside `blanked`.
std::optional<Rule> ruleFor(std::string_view blanked, std::string_view raw);

// The common-table-expression wording of a data-changing statement's rule.
Rule asCTERule(Rule rule)
{
    if (rule.keyword == "DELETE") {
        return {rule.level, rule.keyword, "CTE executes a DELETE statement.", "CTE bir DELETE işlemi çalıştırır."};
    }
    if (rule.keyword == "DELETE_NO_WHERE") {
        return {rule.level, rule.keyword, "CTE contains DELETE without a WHERE clause.",
                "CTE sorgusu WHERE koşulu olmayan DELETE içeriyor."};
    }
    if (rule.keyword == "UPDATE") {
        return {rule.level, rule.keyword, "CTE executes an UPDATE statement.", "CTE bir UPDATE işlemi çalıştırır."};
    }
    if (rule.keyword == "UPDATE_NO_WHERE") {
        return {rule.level, rule.keyword, "CTE contains UPDATE without a WHERE clause.",
                "CTE sorgusu WHERE koşulu olmayan UPDATE içeriyor."};
    }
    if (rule.keyword == "INSERT") {
        return {rule.level, rule.keyword, "CTE executes an INSERT statement.", "CTE bir INSERT işlemi çalıştırır."};
    }
    return rule;
}

// The worst rule of the data-changing statements found inside another one (a common table expression,
// the body of COPY): each judged on its own text up to the ")" that closes it, whatever the outer
// statement's WHERE says.
std::optional<Rule> innerStatementsRule(std::string_view blanked, std::string_view raw,
                                        const std::vector<SQLWords::Word> &words)
{
    std::optional<Rule> worst;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!startsInnerStatement(blanked, words, i)) {
            continue;
        }
        const std::size_t end = SQLWords::endOfEnclosingGroup(blanked, words[i].begin);
        if (auto rule = ruleFor(blanked.substr(words[i].begin, end - words[i].begin),
                                raw.substr(words[i].begin, end - words[i].begin));
            rule && (!worst || rule->level > worst->level)) {
            worst = rule;
        }
    }
    return worst;
}

// Whether `word` (upper case) stands in the text as a whole word, ASCII case folded. Found through
// memchr of its first letter in both cases: the rating runs over dumps of millions of statements.
bool holdsWord(std::string_view text, std::string_view word)
{
    for (const char first : {word.front(), static_cast<char>(word.front() | 0x20)}) {
        for (std::size_t pos = 0; pos + word.size() <= text.size(); ++pos) {
            const void *hit = std::memchr(text.data() + pos, first, text.size() - pos);
            if (hit == nullptr) {
                break;
            }
            pos = static_cast<std::size_t>(static_cast<const char *>(hit) - text.data());
            if (pos + word.size() <= text.size() && SQLLexing::equalsKeyword(text.substr(pos, word.size()), word) &&
                (pos == 0 || !SQLScanner::isWordByte(text[pos - 1])) &&
                (pos + word.size() == text.size() || !SQLScanner::isWordByte(text[pos + word.size()]))) {
                return true;
            }
        }
    }
    return false;
}

// Whether an INSERT can replace or update rows (INSERT OR REPLACE, an UPDATE clause), told without
// cutting every word: a dump holds millions of plain INSERTs.
bool mayReplaceOrUpdate(std::string_view blanked)
{
    std::size_t pos = 0;
    for (int index = 0; index < 2; ++index) {
        while (pos < blanked.size() && !SQLScanner::isWordByte(blanked[pos])) {
            ++pos;
        }
        const std::size_t begin = pos;
        while (pos < blanked.size() && SQLScanner::isWordByte(blanked[pos])) {
            ++pos;
        }
        if (index == 1 && SQLLexing::equalsKeyword(blanked.substr(begin, pos - begin), "OR")) {
            return true;
        }
    }
    return holdsWord(blanked, "UPDATE");
}

// Whether a statement names the schema table of an SQLite database, quoted or qualified too.
bool namesSchemaTable(std::string_view raw)
{
    return holdsWord(raw, "SQLITE_MASTER") || holdsWord(raw, "SQLITE_SCHEMA") || holdsWord(raw, "SQLITE_TEMP_MASTER") ||
           holdsWord(raw, "SQLITE_TEMP_SCHEMA");
}

// Whether a RENAME moves several names at once (RENAME TABLE t TO t_old, t_new TO t): one of them may take a
// name another moves away from, which then means another object. Comments and quotes can dress the names
// every way, so any second pair is taken as the worst it could be.
bool renamesSeveral(std::string_view blanked)
{
    std::size_t depth = 0;
    for (const char c : blanked) {
        depth += c == '(' ? 1 : 0;
        depth -= c == ')' && depth > 0 ? 1 : 0;
        if (c == ',' && depth == 0) {
            return true;
        }
    }
    return false;
}

std::optional<Rule> ruleForWriter(const std::string &w, std::string_view blanked, std::string_view raw)
{
    static const std::array<std::string_view, 9> writers = {"INSERT", "REPLACE", "CREATE", "RENAME", "VACUUM",
                                                            "ATTACH", "DETACH",  "COPY",   "LOAD"};
    if (std::find(writers.begin(), writers.end(), w) == writers.end()) {
        return std::nullopt;
    }
    auto rule = Rule{SQLSafetyLevel::caution, w, w + " statement writes changes to the database.",
                     w + " ifadesi veritabanında değişiklik yapar."};
    if ((w == "INSERT" || w == "REPLACE") && sendsVirtualTableCommand(raw)) {
        return virtualTableCommandRule();
    }
    if (w == "LOAD" || w == "COPY") {
        const auto words = SQLWords::cut(blanked);
        for (std::size_t i = 1; i < words.size(); ++i) {
            // LOAD DATA | XML ... REPLACE INTO TABLE; COPY ... FROM | TO PROGRAM runs a shell command.
            if (w == "LOAD" && words[i].upper == "REPLACE" && nextNonBlank(blanked, words[i].end) != '(') {
                return loadReplaceRule();
            }
            if (w == "COPY" && words[i].upper == "PROGRAM" &&
                (follows(blanked, words, i, {"FROM"}) || follows(blanked, words, i, {"TO"}))) {
                return Rule{SQLSafetyLevel::destructive, "COPY_PROGRAM",
                            "COPY with PROGRAM runs a shell command the text does not show; it may change or delete "
                            "data.",
                            "PROGRAM ile COPY metinde görünmeyen bir kabuk komutu çalıştırır; bu verileri "
                            "değiştirebilir ya da silebilir."};
            }
        }
    }
    if (w == "REPLACE" || (w == "INSERT" && mayReplaceOrUpdate(blanked))) {
        const auto words = SQLWords::cut(blanked);
        if (auto fromQuery = ruleForRowsFromQuery(w, blanked, words)) {
            return fromQuery;
        }
        if (w == "REPLACE" || (words.size() > 2 && words[1].upper == "OR" && words[2].upper == "REPLACE")) {
            return replaceRule();
        }
    }
    if (w == "RENAME" && renamesSeveral(blanked)) {
        return renameOntoRule();
    }
    if (w == "COPY") {
        // COPY (DELETE ... RETURNING *) TO ... runs the statement inside it.
        if (auto inner = innerStatementsRule(blanked, raw, SQLWords::cut(blanked));
            inner && inner->level > rule.level) {
            return inner;
        }
    }
    return rule;
}

// Whether the words of the raw text, strings and bodies included, hold one that changes or removes data:
// DELETE, UPDATE, TRUNCATE, DROP, MERGE, the REPLACE statement (not the REPLACE( function), or an
// EXECUTE of text built at run time, which could be any of them (not a trigger's EXECUTE FUNCTION).
bool rawTextChangesData(std::string_view raw)
{
    std::string word;
    std::string previous;
    const auto changes = [&] {
        return word == "DELETE" || word == "UPDATE" || word == "TRUNCATE" || word == "DROP" || word == "MERGE";
    };
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        const char c = i < raw.size() ? raw[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word.push_back(static_cast<char>(c & ~0x20));
            continue;
        }
        if (word.empty()) {
            continue;
        }
        if (changes() || (word == "REPLACE" && nextNonBlank(raw, i) != '(')) {
            return true;
        }
        if (previous == "EXECUTE" && word != "FUNCTION" && word != "PROCEDURE") {
            return true;
        }
        previous = std::move(word);
        word.clear();
    }
    return previous == "EXECUTE";
}

// Whether a trigger's, rule's or event's body runs a routine whose body the text does not show:
// EXECUTE FUNCTION | PROCEDURE f(), CALL p(), or a call of a function that is no known reading built-in.
bool firesHiddenRoutine(std::string_view body)
{
    const SQLLexicalRules &rules = primaryReadingOf(SQLDialect::unknown);
    const std::string blanked = SQLLexing::blankedInPlace(body, rules);
    for (const auto &word : SQLWords::cut(blanked)) {
        if (word.upper == "EXECUTE" || word.upper == "CALL") {
            return true;
        }
    }
    return SQLCallRating::unreadableCallIn(body, blanked, rules, SQLDialect::unknown).has_value();
}

// CREATE OR REPLACE drops what it replaces and builds it anew: a table with its rows, a database or
// schema with every table in it, a sequence with its position. Only the kinds that hold a definition
// and no data (a view, a routine, a trigger) are replaced harmlessly; any other kind, or one the words do
// not name, is rated as the drop it may be. The kind is the first word naming one, past options such as
// ALGORITHM = MERGE or DEFINER = user.
std::optional<Rule> ruleForCreateOrReplace(const std::vector<SQLWords::Word> &words, std::size_t from)
{
    static constexpr std::array<std::string_view, 12> definitions = {"VIEW",     "FUNCTION", "PROCEDURE", "TRIGGER",
                                                                     "RULE",     "EVENT",    "MACRO",     "TRANSFORM",
                                                                     "LANGUAGE", "PACKAGE",  "SYNONYM",   "SECRET"};
    static constexpr std::array<std::string_view, 14> holders = {
        "TABLE", "DATABASE", "SCHEMA",     "SEQUENCE",     "INDEX",  "USER",      "ROLE",
        "TYPE",  "SERVER",   "TABLESPACE", "MATERIALIZED", "DOMAIN", "EXTENSION", "CATALOG"};
    for (std::size_t j = from; j < words.size(); ++j) {
        const std::string &kind = words[j].upper;
        if (std::find(definitions.begin(), definitions.end(), kind) != definitions.end()) {
            return std::nullopt;
        }
        if (std::find(holders.begin(), holders.end(), kind) != holders.end()) {
            if (kind == "TABLE") {
                return Rule{SQLSafetyLevel::destructive, "CREATE_OR_REPLACE_TABLE",
                            "CREATE OR REPLACE TABLE drops the existing table and its rows.",
                            "CREATE OR REPLACE TABLE mevcut tabloyu satırlarıyla birlikte siler."};
            }
            if (kind == "DATABASE" || kind == "SCHEMA") {
                return Rule{SQLSafetyLevel::destructive, "CREATE_OR_REPLACE_" + kind,
                            "CREATE OR REPLACE " + kind + " drops the existing " + SQLLexing::asciiLower(kind) +
                                " and every table in it.",
                            "CREATE OR REPLACE " + kind + " mevcut " +
                                (kind == "DATABASE" ? std::string("veritabanını") : std::string("şemayı")) +
                                " içindeki tüm tablolarla birlikte siler."};
            }
            break;
        }
    }
    return Rule{SQLSafetyLevel::destructive, "CREATE_OR_REPLACE",
                "CREATE OR REPLACE drops what it replaces, with any data it holds.",
                "CREATE OR REPLACE, yerine koyduğu nesneyi tuttuğu verilerle birlikte siler."};
}

// CREATE OR REPLACE TABLE drops the table it replaces (MariaDB, DuckDB). A function, procedure, trigger,
// rule or event whose body deletes or updates does so later, when the text's next statement fires or
// calls it: the body is a string or a BEGIN ... END that blanking and the first word do not show.
std::optional<Rule> ruleForCreate(std::string_view blanked, std::string_view raw)
{
    const auto words = SQLWords::cut(blanked);
    std::size_t i = 1;
    const bool orReplace = words.size() > 2 && words[1].upper == "OR" && words[2].upper == "REPLACE";
    if (orReplace) {
        i = 3;
    }
    while (i < words.size() &&
           (words[i].upper == "TEMPORARY" || words[i].upper == "TEMP" || words[i].upper == "DEFINER" ||
            words[i].upper == "AGGREGATE" || words[i].upper == "CONSTRAINT")) {
        ++i;
    }
    if (i >= words.size()) {
        return std::nullopt;
    }
    if (orReplace) {
        if (auto rule = ruleForCreateOrReplace(words, i)) {
            return rule;
        }
    }
    // CREATE TABLE x AS <query> runs the query: a data-changing one inside it counts as itself.
    if (const auto query = SQLCallRating::createdFromQuery(blanked)) {
        if (auto inner = ruleFor(blanked.substr(*query), raw.substr(*query));
            inner && inner->level == SQLSafetyLevel::destructive) {
            return inner;
        }
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 5> bodies = {"FUNCTION", "PROCEDURE", "TRIGGER", "RULE", "EVENT"};
    // DEFINER = user@host puts other words first: look a few words on.
    for (std::size_t j = i; j < words.size() && j < i + 4; ++j) {
        if (std::find(bodies.begin(), bodies.end(), words[j].upper) != bodies.end()) {
            const bool fired = words[j].upper == "TRIGGER" || words[j].upper == "RULE" || words[j].upper == "EVENT";
            if (rawTextChangesData(raw.substr(words[j].end)) ||
                (fired && firesHiddenRoutine(raw.substr(words[j].end)))) {
                return Rule{SQLSafetyLevel::destructive, "CREATE_" + words[j].upper + "_WRITES",
                            "CREATE " + words[j].upper +
                                " holds a body that changes or deletes data when it runs later.",
                            "CREATE " + words[j].upper +
                                " daha sonra çalıştığında verileri değiştiren ya da silen bir gövde içeriyor."};
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// First words of statements that only read, describe, or steer the session and its transaction. Any
// other word the rating does not know is taken as one that may write.
bool leavesDataUnchanged(const std::string &w)
{
    static constexpr std::array<std::string_view, 32> readers = {
        "SELECT",    "VALUES",     "TABLE",  "FROM",     "SHOW",    "DESCRIBE", "DESC",     "SUMMARIZE",
        "PIVOT",     "UNPIVOT",    "BEGIN",  "START",    "COMMIT",  "END",      "ROLLBACK", "ABORT",
        "SAVEPOINT", "RELEASE",    "RESET",  "USE",      "DECLARE", "FETCH",    "CLOSE",    "MOVE",
        "PREPARE",   "DEALLOCATE", "LISTEN", "UNLISTEN", "HELP",    "CHECK",    "CHECKSUM", "UNLOCK"};
    return std::find(readers.begin(), readers.end(), w) != readers.end();
}

// PRAGMA name, PRAGMA name(argument) and PRAGMA name = value. Reading a setting or a table's
// description changes nothing; setting one is caution; writable_schema lets statements rewrite the
// schema, and import_database runs the files it imports.
std::optional<Rule> ruleForPragma(std::string_view blanked)
{
    static constexpr std::array<std::string_view, 22> readsWithArgument = {
        "TABLE_INFO",       "TABLE_XINFO",       "TABLE_LIST",      "INDEX_INFO",  "INDEX_LIST",   "INDEX_XINFO",
        "FOREIGN_KEY_LIST", "FOREIGN_KEY_CHECK", "INTEGRITY_CHECK", "QUICK_CHECK", "STORAGE_INFO", "SHOW",
        "DATABASE_SIZE",    "FUNCTION_LIST",     "COLLATION_LIST",  "MODULE_LIST", "PRAGMA_LIST",  "DATABASE_LIST",
        "COMPILE_OPTIONS",  "FREELIST_COUNT",    "PAGE_COUNT",      "DATA_VERSION"};
    // Without an argument these only report: a setting's value or the database's description.
    static constexpr std::array<std::string_view, 37> readsAlone = {"APPLICATION_ID",
                                                                    "AUTO_VACUUM",
                                                                    "AUTOMATIC_INDEX",
                                                                    "BUSY_TIMEOUT",
                                                                    "CACHE_SIZE",
                                                                    "CACHE_SPILL",
                                                                    "CELL_SIZE_CHECK",
                                                                    "DEFER_FOREIGN_KEYS",
                                                                    "ENCODING",
                                                                    "FOREIGN_KEYS",
                                                                    "FULLFSYNC",
                                                                    "JOURNAL_MODE",
                                                                    "JOURNAL_SIZE_LIMIT",
                                                                    "LOCKING_MODE",
                                                                    "MAX_PAGE_COUNT",
                                                                    "MMAP_SIZE",
                                                                    "PAGE_SIZE",
                                                                    "QUERY_ONLY",
                                                                    "READ_UNCOMMITTED",
                                                                    "RECURSIVE_TRIGGERS",
                                                                    "SCHEMA_VERSION",
                                                                    "SECURE_DELETE",
                                                                    "SYNCHRONOUS",
                                                                    "TEMP_STORE",
                                                                    "THREADS",
                                                                    "TRUSTED_SCHEMA",
                                                                    "USER_VERSION",
                                                                    "WAL_AUTOCHECKPOINT",
                                                                    "WRITABLE_SCHEMA",
                                                                    "SHOW_TABLES",
                                                                    "SHOW_TABLES_EXPANDED",
                                                                    "VERSION",
                                                                    "PLATFORM",
                                                                    "FUNCTIONS",
                                                                    "COLLATIONS",
                                                                    "USER_AGENT",
                                                                    "METADATA_INFO"};
    const auto words = SQLWords::cut(blanked);
    if (words.size() < 2) {
        return std::nullopt;
    }
    std::size_t nameAt = 1;
    if (nameAt + 1 < words.size() && nextNonBlank(blanked, words[nameAt].end) == '.') {
        ++nameAt; // schema.name
    }
    const std::string &name = words[nameAt].upper;
    const char after = nextNonBlank(blanked, words[nameAt].end);
    const bool argument = after == '=' || after == '(';
    if (name == "IMPORT_DATABASE") {
        return hiddenBodyRule("IMPORT_DATABASE");
    }
    if (name == "WRITABLE_SCHEMA" && argument) {
        const bool off =
            nameAt + 1 < words.size() && (words[nameAt + 1].upper == "OFF" || words[nameAt + 1].upper == "FALSE" ||
                                          words[nameAt + 1].upper == "NO" || words[nameAt + 1].upper == "0");
        return off ? std::optional(settingRule("WRITABLE_SCHEMA")) : std::optional(writableSchemaRule());
    }
    const auto listed = [&](const auto &list) { return std::find(list.begin(), list.end(), name) != list.end(); };
    const bool reads =
        argument ? after == '(' && listed(readsWithArgument) : listed(readsAlone) || listed(readsWithArgument);
    return reads ? std::nullopt : std::optional(settingRule(name));
}

// The rule row for one blanked statement, or none when its first word is in no row. Only the rows that
// look past the first word cut the whole statement into words.
std::optional<Rule> ruleFor(std::string_view blanked, std::string_view raw)
{
    const auto firstWords = SQLWords::cut(blanked, true);
    if (firstWords.empty()) {
        return std::nullopt;
    }
    const std::string &w = firstWords.front().upper;
    const std::string_view statement = blanked.substr(firstWords.front().begin);
    const std::string_view rawStatement = raw.substr(firstWords.front().begin);
    if (w == "DROP") {
        return Rule{SQLSafetyLevel::destructive, "DROP",
                    "Contains DROP statement (permanently removes database objects).",
                    "DROP ifadesi içeriyor (veritabanı nesnelerini kalıcı olarak siler)."};
    }
    if (w == "TRUNCATE") {
        return Rule{SQLSafetyLevel::destructive, "TRUNCATE",
                    "Contains TRUNCATE statement (wipes all rows from a table).",
                    "TRUNCATE ifadesi içeriyor (tablodaki tüm satırları siler)."};
    }
    if (w == "FLUSHALL" || w == "FLUSHDB") {
        return Rule{SQLSafetyLevel::destructive, w, "Contains " + w + " command (flushes Redis database keys).",
                    w + " komutu içeriyor (Redis anahtarlarını tamamen temizler)."};
    }
    if ((w == "DELETE" || w == "UPDATE") && namesSchemaTable(rawStatement)) {
        return schemaTableWriteRule();
    }
    if (w == "DELETE") {
        return deleteRule(SQLWords::containsTopLevelWhere(statement));
    }
    if (w == "UPDATE") {
        return updateRule(SQLWords::containsTopLevelWhere(statement));
    }
    if (w == "ALTER") {
        return Rule{SQLSafetyLevel::destructive, "ALTER",
                    "ALTER statement changes schema structure and may lock tables.",
                    "ALTER ifadesi şema yapısını değiştirir ve tabloları kilitleyebilir."};
    }
    if (w == "DO" || w == "CALL" || w == "EXECUTE" || w == "EXEC" || w == "SOURCE") {
        return hiddenBodyRule(w);
    }
    if (w == "PRAGMA") {
        return ruleForPragma(statement);
    }
    if (w == "REFRESH" || w == "IMPORT") {
        const auto words = SQLWords::cut(statement);
        if (w == "REFRESH" && words.size() > 1 && words[1].upper == "MATERIALIZED") {
            return refreshRule();
        }
        if (w == "IMPORT" && words.size() > 1 && words[1].upper == "DATABASE") {
            return hiddenBodyRule("IMPORT_DATABASE");
        }
        return unknownStatementRule();
    }
    if (w == "CREATE") {
        if (auto rule = ruleForCreate(statement, rawStatement)) {
            return rule;
        }
    }
    if (w == "SET") {
        // MariaDB's SET STATEMENT var = value [, ...] FOR <statement> runs the statement after FOR.
        const auto words = SQLWords::cut(statement);
        if (words.size() > 2 && words[1].upper == "STATEMENT") {
            for (std::size_t i = 2; i + 1 < words.size(); ++i) {
                if (words[i].upper == "FOR") {
                    return ruleFor(statement.substr(words[i].end), rawStatement.substr(words[i].end));
                }
            }
        }
        return std::nullopt;
    }
    if (auto writer = ruleForWriter(w, statement, rawStatement)) {
        return writer;
    }
    if (w != "MERGE" && w != "WITH" && w != "EXPLAIN" && w != "ANALYZE" && w != "ANALYSE") {
        return leavesDataUnchanged(w) ? std::nullopt : std::optional(unknownStatementRule());
    }
    const auto words = SQLWords::cut(statement);
    if (w == "MERGE") {
        return mergeRule(contains(words, "DELETE"), mergeUpdatesEveryMatch(statement, words));
    }
    if (w == "WITH") {
        if (auto inner = innerStatementsRule(statement, rawStatement, words)) {
            return asCTERule(*inner);
        }
        return std::nullopt;
    }
    if (w == "EXPLAIN" && !SQLWords::explainRunsStatement(statement, rawStatement, words)) {
        return std::nullopt; // only describes the statement
    }
    // EXPLAIN ANALYZE, and MariaDB's ANALYZE <statement>, run the statement they describe.
    static constexpr std::array<std::string_view, 9> runnable = {"SELECT", "INSERT",  "UPDATE", "DELETE", "MERGE",
                                                                 "WITH",   "REPLACE", "CREATE", "EXECUTE"};
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (std::find(runnable.begin(), runnable.end(), words[i].upper) != runnable.end()) {
            return ruleFor(statement.substr(words[i].begin), rawStatement.substr(words[i].begin));
        }
    }
    return std::nullopt;
}

// Quick test before the scan: a large-object writer's name holds "lo_" or is lowrite.
bool mayNameLargeObjectFunction(std::string_view raw)
{
    const auto lo = [&](std::size_t at) {
        return at >= 2 && (raw[at - 2] | 0x20) == 'l' && (raw[at - 1] | 0x20) == 'o';
    };
    for (const char marker : {'_', 'w', 'W'}) {
        for (std::size_t pos = 0; pos < raw.size(); ++pos) {
            const void *hit = std::memchr(raw.data() + pos, marker, raw.size() - pos);
            if (hit == nullptr) {
                break;
            }
            pos = static_cast<std::size_t>(static_cast<const char *>(hit) - raw.data());
            if (lo(pos)) {
                return true;
            }
        }
    }
    return false;
}

// Creating a large object leaves every other one as it was; the rest remove, overwrite or write a file.
bool createsLargeObject(std::string_view lowerName)
{
    return lowerName == "lo_creat" || lowerName == "lo_create" || lowerName == "lo_import" ||
           lowerName == "lo_from_bytea";
}

bool isLargeObjectWriter(std::string_view lowerName)
{
    static constexpr std::array<std::string_view, 6> writers = {"lo_unlink", "lo_export",   "lo_put",
                                                                "lowrite",   "lo_truncate", "lo_truncate64"};
    return createsLargeObject(lowerName) || std::find(writers.begin(), writers.end(), lowerName) != writers.end();
}

// The large-object rule of a statement, read by `rules`, that calls a writer as name(...) or in
// PostgreSQL's functional notation (x).name (a quoted name counts as written): the worst of its calls.
std::optional<Rule> largeObjectCalls(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules)
{
    std::optional<Rule> found;
    forEachCalledName(raw, blanked, rules, [&](const SQLFunctionCall &call) {
        if (isLargeObjectWriter(call.name)) {
            found = largeObjectRule(!createsLargeObject(call.name));
        }
        return !found || found->level != SQLSafetyLevel::destructive;
    });
    return found;
}

// SQLite: an INSERT fed by a query, with no conflict clause of its own, takes the conflict clause of the
// table's keys, which may be REPLACE; the text does not show the table's, so it is taken as the worst.
std::optional<Rule> sqliteInsertMayReplace(std::string_view blanked)
{
    // A dump holds millions of INSERTs: the first word and the SELECT are found without cutting words.
    const std::string_view first = SQLLexing::firstWord(blanked);
    const bool with = SQLLexing::equalsKeyword(first, "WITH");
    if ((!with && !SQLLexing::equalsKeyword(first, "INSERT")) || !holdsWord(blanked, "SELECT")) {
        return std::nullopt;
    }
    auto words = SQLWords::cut(blanked);
    if (with) {
        // The statement after the common table expressions: the first INSERT right after a ")".
        const auto insert = std::find_if(words.begin(), words.end(), [&](const SQLWords::Word &word) {
            return word.upper == "INSERT" && previousNonBlank(blanked, word.begin) == ')';
        });
        if (insert == words.end()) {
            return std::nullopt;
        }
        blanked = blanked.substr(insert->begin);
        words = SQLWords::cut(blanked);
    }
    if (words.size() > 2 && words[1].upper == "OR") {
        return std::nullopt; // its own clause rules: OR REPLACE is rated as REPLACE
    }
    return rowsComeFromQuery(blanked, words) ? std::optional(conflictReplaceRule()) : std::nullopt;
}

} // namespace

SQLSafetyAssessment SQLAnalyzerAndFormatter::assessSafety(std::string_view sql, EnvironmentTag environment,
                                                          SQLDialect dialect)
{
    SQLSafetyAssessment assessment;
    const std::vector<SQLLexicalRules> readings = SQLLexing::readingsFor(sql, dialect);
    std::vector<std::vector<SQLStatementRange>> cuts;
    for (const SQLLexicalRules &rules : readings) {
        cuts.push_back(SQLLexing::cut(sql, rules));
    }
    if (SQLLexing::holdsNul(sql) || !SQLLexing::agree(sql, readings)) {
        apply(assessment, ambiguityRule());
    }
    // A text every reading cuts alike can still hold different words under each (a MySQL "#" comment,
    // an executable comment): each reading is rated and the worst kept. Readings that cut and blank
    // the text alike are rated once.
    std::vector<std::pair<std::size_t, std::string>> rated;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        std::string blanked = SQLLexing::blankedInPlace(sql, readings[i]);
        const bool seen = std::any_of(rated.begin(), rated.end(), [&](const auto &earlier) {
            return cuts[earlier.first] == cuts[i] && earlier.second == blanked;
        });
        if (seen) {
            continue;
        }
        for (const SQLStatementRange &range : cuts[i]) {
            const std::string_view raw = sql.substr(range.begin, range.end - range.begin);
            if (auto rule = ruleFor(std::string_view(blanked).substr(range.begin, range.end - range.begin), raw)) {
                apply(assessment, *rule);
            }
            if (mayNameLargeObjectFunction(raw)) {
                if (auto rule = largeObjectCalls(
                        raw, std::string_view(blanked).substr(range.begin, range.end - range.begin), readings[i])) {
                    apply(assessment, *rule);
                }
            }
            const std::string_view statement = std::string_view(blanked).substr(range.begin, range.end - range.begin);
            if (auto call = SQLCallRating::unreadableCall(raw, statement, readings[i], dialect)) {
                apply(assessment, Rule{call->level, call->keyword, call->reasonEN, call->reasonTR});
            }
            if (dialect == SQLDialect::postgresql) {
                if (auto call = SQLCallRating::userOperatorOrRowCall(raw, statement, readings[i])) {
                    apply(assessment, Rule{call->level, call->keyword, call->reasonEN, call->reasonTR});
                }
            }
            if (dialect == SQLDialect::sqlite) {
                if (auto replaces = sqliteInsertMayReplace(statement)) {
                    apply(assessment, *replaces);
                }
            }
        }
        rated.emplace_back(i, std::move(blanked));
    }
    if (environment == EnvironmentTag::production && assessment.level != SQLSafetyLevel::safe) {
        const std::string warningEN = "Target connection is tagged PRODUCTION — double-check before running.";
        if (!contains(assessment.reasonsEN, warningEN)) {
            assessment.reasonsEN.push_back(warningEN);
            assessment.reasonsTR.push_back(
                "Hedef bağlantı CANLI (PRODUCTION) olarak işaretli — çalıştırmadan önce doğrulayın.");
        }
    }
    return assessment;
}

} // namespace vorndb
