#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/TableSchema.h"
#include "VornDBCore/Models/VornDBSettings.h"
#include "VornKit/AI/VornAIClient.h"
#include "VornKit/Localization/VornLanguage.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// The studio's AI assistant for SQL: writes a statement for a question, explains a statement and
// recommends indexes, with the known table schemas as context. Stateless; calls block.
class VornMindSQLService {
public:
    // The chat endpoint of the maker's local AI gateway.
    static constexpr const char *vornMindGatewayEndpoint = "http://127.0.0.1:11439/v1/chat/completions";

    // A failed request to the local gateway (an Ollama configuration whose endpoint contains
    // `gatewayMarker`) is retried once at `ollamaEndpoint`. Fixed in the programs; tests move them.
    struct FallbackRoute {
        std::string gatewayMarker = "11439";
        std::string ollamaEndpoint = vorn::defaultEndpoint(vorn::VornAIProvider::ollamaLocal);
    };

    explicit VornMindSQLService(vorn::VornAIClient aiClient);
    VornMindSQLService(vorn::VornAIClient aiClient, FallbackRoute fallback);

    // The statement cut out of the answer's fenced code block (the whole answer when it has none).
    std::string generateSQL(const std::string &prompt, DatabaseEngine engine, const std::vector<TableSchema> &tables,
                            const VornDBSettings &settings, const std::optional<std::string> &apiKey,
                            std::stop_token stop = {}) const;
    std::string explainQuery(const std::string &sql, DatabaseEngine engine, const std::vector<TableSchema> &tables,
                             const VornDBSettings &settings, const std::optional<std::string> &apiKey,
                             vorn::VornLanguage language, std::stop_token stop = {}) const;
    std::string recommendIndexes(const std::string &sql, DatabaseEngine engine, const std::vector<TableSchema> &tables,
                                 const VornDBSettings &settings, const std::optional<std::string> &apiKey,
                                 vorn::VornLanguage language, std::stop_token stop = {}) const;

    // One line per table (columns, then foreign keys and, when asked, indexes) for the first `maxTables`.
    static std::string buildSchemaContext(const std::vector<TableSchema> &tables, std::size_t maxTables,
                                          bool includeIndexes);
    static std::string extractCleanSQL(std::string_view answer);

    const vorn::VornAIClient &aiClient() const { return aiClient_; }

private:
    std::string completeWithFallback(const std::string &systemPrompt, const std::string &userPrompt,
                                     const VornDBSettings &settings, const std::optional<std::string> &apiKey,
                                     std::stop_token stop) const;

    vorn::VornAIClient aiClient_;
    FallbackRoute fallback_;
};

} // namespace vorndb
