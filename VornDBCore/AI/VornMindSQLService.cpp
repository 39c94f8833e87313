/*
 * Builds prompts from a database schema and a request or query, sends them to an AI client and
 * returns the answer as text. The three public requests differ in their instructions, in how many
 * tables they describe and in whether indexes are listed, but share one path: buildSchemaContext()
 * for the schema and completeWithFallback() for the call. Only generated SQL is then cut out of
 * its code fence; explanations and index advice are returned as the model wrote them. The requests
 * are const and pass their settings, key and stop token along.
 */
#include "VornDBCore/AI/VornMindSQLService.h"

#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorndb {
namespace {

using vorn::UnicodeText;

constexpr std::string_view kFence = "```";

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

// A column "id" of type "INTEGER" that is the primary key and not nullable gives "id INTEGER PK
// NOT NULL". Nullable columns carry no mark.
std::string columnText(const TableColumnInfo &column)
{
    std::string text = column.name + " " + column.dataType;
    if (column.isPrimaryKey) {
        text += " PK";
    }
    if (!column.isNullable) {
        text += " NOT NULL";
    }
    return text;
}

// The first "```sql" in any letter case.
std::size_t findSQLFence(std::string_view text)
{
    // The search moves on by one character, not by a whole fence, so that overlapping backticks
    // are tried: in "````sql" the match at 0 is followed by "`sq", and the one at 1 by "sql".
    for (std::size_t at = text.find(kFence); at != std::string_view::npos; at = text.find(kFence, at + 1)) {
        // A fence at the very end leaves fewer than three characters, which the size check turns
        // down.
        const std::string_view after = text.substr(at + kFence.size(), 3);
        if (after.size() == 3 && UnicodeText::equalsIgnoringCase(after, "sql")) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

VornMindSQLService::VornMindSQLService(vorn::VornAIClient aiClient)
    : VornMindSQLService(std::move(aiClient), FallbackRoute{})
{
}

// Takes the route as a parameter so that a caller can choose which endpoints count as the gateway
// and where the second attempt goes.
VornMindSQLService::VornMindSQLService(vorn::VornAIClient aiClient, FallbackRoute fallback)
    : aiClient_(std::move(aiClient)), fallback_(std::move(fallback))
{
}

std::string VornMindSQLService::generateSQL(const std::string &prompt, DatabaseEngine engine,
                                            const std::vector<TableSchema> &tables, const VornDBSettings &settings,
                                            const std::optional<std::string> &apiKey, std::stop_token stop) const
{
    const std::string dialect(displayName(engine));
    const std::string systemPrompt =
        "You are an expert " + dialect + " SQL engineer inside VornDB.\nReturn ONLY valid, executable " + dialect +
        " SQL without explanations or markdown prose.\nUse exact table and column names from the provided schema. "
        "Prefer safe, indexed SELECT queries unless explicitly asked to modify data.";
    // At most 25 tables are described, without their indexes, which keeps the prompt bounded in
    // tables though not in columns.
    const std::string userPrompt = "Database dialect: " + dialect + "\nSchema:\n" +
                                   buildSchemaContext(tables, 25, false) + "\n\nRequest:\n" + prompt;
    // The prompt asks for bare SQL, but a model may still wrap it in a fence or add prose, so the
    // answer is cut down before it is returned.
    return extractCleanSQL(completeWithFallback(systemPrompt, userPrompt, settings, apiKey, std::move(stop)));
}

std::string VornMindSQLService::explainQuery(const std::string &sql, DatabaseEngine engine,
                                             const std::vector<TableSchema> &tables, const VornDBSettings &settings,
                                             const std::optional<std::string> &apiKey, vorn::VornLanguage language,
                                             std::stop_token stop) const
{
    const std::string dialect(displayName(engine));
    const std::string systemPrompt =
        "You are a senior " + dialect + " query optimizer. Respond concisely in " +
        std::string(language.englishName()) +
        ". Explain execution flow, joins, filters, and performance risks in short bullet points.";
    const std::string userPrompt = "Schema:\n" + buildSchemaContext(tables, 20, false) + "\n\nSQL:\n" + sql;
    return completeWithFallback(systemPrompt, userPrompt, settings, apiKey, std::move(stop));
}

std::string VornMindSQLService::recommendIndexes(const std::string &sql, DatabaseEngine engine,
                                                 const std::vector<TableSchema> &tables, const VornDBSettings &settings,
                                                 const std::optional<std::string> &apiKey, vorn::VornLanguage language,
                                                 std::stop_token stop) const
{
    const std::string dialect(displayName(engine));
    const std::string systemPrompt =
        "You are a senior " + dialect + " DBA. Respond concisely in " + std::string(language.englishName()) +
        " with exact CREATE INDEX SQL. Suggest missing composite or covering indexes without duplicating existing "
        "ones.";
    // The one request that lists indexes, because the model is told not to suggest those that
    // exist already.
    const std::string userPrompt =
        "Schema & Existing Indexes:\n" + buildSchemaContext(tables, 20, true) + "\n\nTarget Query:\n" + sql;
    return completeWithFallback(systemPrompt, userPrompt, settings, apiKey, std::move(stop));
}

// Each table gives one line such as "- users(id INTEGER PK NOT NULL, team_id INTEGER)", followed,
// where it has them, by indented lines such as "  FK: team_id -> teams.id" and "  Indexes:
// by_team(team_id)".
std::string VornMindSQLService::buildSchemaContext(const std::vector<TableSchema> &tables, std::size_t maxTables,
                                                   bool includeIndexes)
{
    if (tables.empty()) {
        return "(No tables loaded)";
    }
    std::vector<std::string> lines;
    // Tables past the limit are dropped without a note in the text, so the order of the list
    // decides which ones the model sees.
    const std::size_t count = std::min(maxTables, tables.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TableSchema &table = tables[i];
        std::vector<std::string> columns;
        for (const auto &column : table.columns) {
            columns.push_back(columnText(column));
        }
        lines.push_back("- " + table.name + "(" + joined(columns, ", ") + ")");
        if (!table.foreignKeys.empty()) {
            std::vector<std::string> keys;
            for (const auto &key : table.foreignKeys) {
                keys.push_back(key.column + " -> " + key.referencedTable + "." + key.referencedColumn);
            }
            lines.push_back("  FK: " + joined(keys, "; "));
        }
        if (includeIndexes && !table.indexes.empty()) {
            std::vector<std::string> indexes;
            for (const auto &index : table.indexes) {
                indexes.push_back(index.name + "(" + joined(index.columns, ",") + ")");
            }
            lines.push_back("  Indexes: " + joined(indexes, "; "));
        }
    }
    return joined(lines, "\n");
}

// For "Here:", a line break and then a fenced "SELECT 1;", the labelled fence is at 6, the code
// starts at 6 + 3 + 3 = 12 and the closing fence is at 23; the 11 characters between are trimmed
// to "SELECT 1;".
std::string VornMindSQLService::extractCleanSQL(std::string_view answer)
{
    const std::string_view text = UnicodeText::trimmed(answer);
    std::size_t codeStart = std::string_view::npos;
    // A fence labelled sql wins even when an unlabelled one comes earlier. With no fence at all,
    // the whole trimmed answer is taken as the SQL.
    if (const std::size_t sqlFence = findSQLFence(text); sqlFence != std::string_view::npos) {
        codeStart = sqlFence + kFence.size() + 3;
    } else if (const std::size_t fence = text.find(kFence); fence != std::string_view::npos) {
        codeStart = fence + kFence.size();
    } else {
        return std::string(text);
    }
    // Has to start after the opening fence, or it would find that one again. An answer with no
    // closing fence is returned whole, its opening fence included.
    const std::size_t closing = text.find(kFence, codeStart);
    if (closing == std::string_view::npos) {
        return std::string(text);
    }
    return std::string(UnicodeText::trimmed(text.substr(codeStart, closing - codeStart)));
}

std::string VornMindSQLService::completeWithFallback(const std::string &systemPrompt, const std::string &userPrompt,
                                                     const VornDBSettings &settings,
                                                     const std::optional<std::string> &apiKey,
                                                     std::stop_token stop) const
{
    const vorn::VornAIConfig config{settings.aiProvider, settings.aiEndpoint, settings.aiModel};
    std::optional<std::string> key;
    // The local provider is never given a key, and a key of white space alone counts as none.
    if (config.provider != vorn::VornAIProvider::ollamaLocal && apiKey) {
        if (const auto trimmed = UnicodeText::trimmed(*apiKey); !trimmed.empty()) {
            key = std::string(trimmed);
        }
    }
    try {
        // The token is copied, not moved, since the handler and the second attempt below still use
        // it.
        return aiClient_.complete(systemPrompt, userPrompt, config, key, stop);
    } catch (...) {
        // Only a local provider whose endpoint contains the marker gets a second attempt. An empty
        // marker would be found in every endpoint.
        const bool localGateway = config.provider == vorn::VornAIProvider::ollamaLocal &&
                                  config.endpointURL.find(fallback_.gatewayMarker) != std::string::npos;
        // After a requested stop no new call is started. The bare throw passes on the first
        // exception with its own type.
        if (!localGateway || stop.stop_requested()) {
            throw;
        }
    }
    // Keeps the provider and any chosen model, and changes the endpoint; an empty model name
    // becomes the local default.
    const vorn::VornAIConfig retry{vorn::VornAIProvider::ollamaLocal, fallback_.ollamaEndpoint,
                                   settings.aiModel.empty()
                                       ? std::string(vorn::defaultModel(vorn::VornAIProvider::ollamaLocal))
                                       : settings.aiModel};
    // Runs outside the try block, so there is no third attempt: if this call throws, the caller
    // gets its exception and the first one is lost.
    return aiClient_.complete(systemPrompt, userPrompt, retry, std::nullopt, stop);
}

} // namespace vorndb
