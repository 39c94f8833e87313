// SQLAnalyzerAndFormatter::assessSafety: the rule table over the first word of every statement.

#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLWords.h"

#include <algorithm>
#include <array>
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

std::optional<Rule> withRule(const std::vector<SQLWords::Word> &words, std::string_view blanked)
{
    auto has = [&](std::string_view word) {
        return std::any_of(words.begin(), words.end(), [&](const SQLWords::Word &w) { return w.upper == word; });
    };
    if (has("DELETE")) {
        if (SQLWords::containsTopLevelWhere(blanked)) {
            return Rule{SQLSafetyLevel::caution, "DELETE", "CTE executes a DELETE statement.",
                        "CTE bir DELETE işlemi çalıştırır."};
        }
        return Rule{SQLSafetyLevel::destructive, "DELETE_NO_WHERE", "CTE contains DELETE without a WHERE clause.",
                    "CTE sorgusu WHERE koşulu olmayan DELETE içeriyor."};
    }
    if (has("UPDATE")) {
        if (SQLWords::containsTopLevelWhere(blanked)) {
            return Rule{SQLSafetyLevel::caution, "UPDATE", "CTE executes an UPDATE statement.",
                        "CTE bir UPDATE işlemi çalıştırır."};
        }
        return Rule{SQLSafetyLevel::destructive, "UPDATE_NO_WHERE", "CTE contains UPDATE without a WHERE clause.",
                    "CTE sorgusu WHERE koşulu olmayan UPDATE içeriyor."};
    }
    if (has("INSERT")) {
        return Rule{SQLSafetyLevel::caution, "INSERT", "CTE executes an INSERT statement.",
                    "CTE bir INSERT işlemi çalıştırır."};
    }
    return std::nullopt;
}

// The rule row for one blanked statement, or none when its first word is in no row.
std::optional<Rule> ruleFor(std::string_view blanked)
{
    const auto first = SQLWords::cut(blanked, true);
    if (first.empty()) {
        return std::nullopt;
    }
    const std::string &w = first.front().upper;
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
    if (w == "DELETE") {
        return deleteRule(SQLWords::containsTopLevelWhere(blanked));
    }
    if (w == "UPDATE") {
        return updateRule(SQLWords::containsTopLevelWhere(blanked));
    }
    if (w == "ALTER") {
        return Rule{SQLSafetyLevel::destructive, "ALTER",
                    "ALTER statement changes schema structure and may lock tables.",
                    "ALTER ifadesi şema yapısını değiştirir ve tabloları kilitleyebilir."};
    }
    static const std::array<std::string_view, 7> writers = {"INSERT", "REPLACE", "CREATE", "RENAME",
                                                            "VACUUM", "ATTACH",  "DETACH"};
    if (std::find(writers.begin(), writers.end(), w) != writers.end()) {
        return Rule{SQLSafetyLevel::caution, w, w + " statement writes changes to the database.",
                    w + " ifadesi veritabanında değişiklik yapar."};
    }
    if (w == "WITH") {
        return withRule(SQLWords::cut(blanked), blanked);
    }
    return std::nullopt;
}

} // namespace

SQLSafetyAssessment SQLAnalyzerAndFormatter::assessSafety(std::string_view sql, EnvironmentTag environment)
{
    SQLSafetyAssessment assessment;
    for (const std::string &statement : splitStatements(sql)) {
        if (auto rule = ruleFor(stripCommentsAndLiterals(statement))) {
            apply(assessment, *rule);
        }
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
