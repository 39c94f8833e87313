/*
 * Checks that query history entries and saved SQL snippets survive the trip to JSON and back, and
 * that reading them is strict. The tests start from a complete value, change one thing, and
 * compare the result or expect a JSON exception. Optional fields that are absent are left out when
 * written, while a missing required key or a value of the wrong form refuses the record.
 */
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;
using namespace std::chrono;

namespace {

// A whole number of seconds, because the stored date drops fractions and a round trip would
// otherwise not compare equal. It is written as 2026-03-01T09:41:07Z.
const Date kMoment = sys_days(year(2026) / March / 1) + hours(9) + minutes(41) + seconds(7);

// Fills in both optional fields, so the tests can cover the full set of keys and then clear what
// they do not want. Each call returns a fresh value with the same fixed ids, which lets two calls
// be compared.
QueryHistoryEntry failedEntry()
{
    return QueryHistoryEntry{.id = *UUID::fromString("00000000-0000-4000-8000-000000000001"),
                             .connectionID = *UUID::fromString("00000000-0000-4000-8000-0000000000AA"),
                             .connectionName = "Shop",
                             .engine = DatabaseEngine::postgresql,
                             .sql = "SELEC 1",
                             .executedAt = kMoment,
                             .executionMs = 12.5,
                             .rowCount = 0,
                             .succeeded = false,
                             .errorMessage = "syntax error"};
}

} // namespace

TEST(QueryHistoryEntry, FailedEntryWritesAllTenKeys)
{
    const nlohmann::json json = failedEntry();
    // The comparison is between JSON values, so key order and spacing in the literal do not
    // matter.
    EXPECT_EQ(json, nlohmann::json::parse(R"({
        "id": "00000000-0000-4000-8000-000000000001", "connectionID": "00000000-0000-4000-8000-0000000000AA",
        "connectionName": "Shop", "engine": "postgresql", "sql": "SELEC 1", "executedAt": "2026-03-01T09:41:07Z",
        "executionMs": 12.5, "rowCount": 0, "succeeded": false, "errorMessage": "syntax error"})"));
    EXPECT_EQ(json.get<QueryHistoryEntry>(), failedEntry());
}

TEST(QueryHistoryEntry, AbsentOptionalsAreLeftOutAndReadBackAsAbsent)
{
    QueryHistoryEntry success = failedEntry();
    success.succeeded = true;
    success.rowCount = 3;
    success.errorMessage.reset();
    success.connectionID.reset();
    const nlohmann::json json = success;
    EXPECT_FALSE(json.contains("errorMessage"));
    EXPECT_FALSE(json.contains("connectionID"));
    EXPECT_EQ(json.get<QueryHistoryEntry>(), success);

    // An explicit null must read as absent too, although the writer leaves the key out.
    nlohmann::json withNulls = json;
    withNulls["errorMessage"] = nullptr;
    withNulls["connectionID"] = nullptr;
    EXPECT_EQ(withNulls.get<QueryHistoryEntry>(), success);
}

TEST(QueryHistoryEntry, EqualityAndStrictReading)
{
    // A different id is enough to make two entries unequal, even if the rest is the same.
    QueryHistoryEntry other = failedEntry();
    other.id = UUID::random();
    EXPECT_NE(other, failedEntry());

    const nlohmann::json json = failedEntry();
    // connectionID and errorMessage are not in this list because they may be missing.
    for (const char *key :
         {"id", "connectionName", "engine", "sql", "executedAt", "executionMs", "rowCount", "succeeded"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<QueryHistoryEntry>(), nlohmann::json::exception) << key;
    }
    // Nothing is converted to fit: 1.5 is not cut to 1, and the texts "12" and "false" are not
    // read as a number or a flag. An optional field is no exception, since a malformed
    // connectionID throws instead of counting as absent.
    const std::vector<std::pair<const char *, nlohmann::json>> badValues = {
        {"id", "not-a-uuid"},  {"engine", "oracle"},   {"executedAt", "2026-03-01T09:41:07.5Z"},
        {"rowCount", 1.5},     {"succeeded", "false"}, {"connectionID", "x"},
        {"executionMs", "12"},
    };
    for (const auto &[key, value] : badValues) {
        // Works on a copy, so each round has exactly one bad value.
        nlohmann::json bad = json;
        bad[key] = value;
        EXPECT_THROW((void)bad.get<QueryHistoryEntry>(), nlohmann::json::exception) << key;
    }
}

TEST(SavedSQLSnippet, JSONFormAndStrictness)
{
    // Engine and tags are left at their defaults, which the checks below rely on.
    const SavedSQLSnippet snippet{.id = *UUID::fromString("00000000-0000-4000-8000-0000000000BB"),
                                  .title = "Top users",
                                  .sql = "SELECT * FROM users LIMIT 10",
                                  .updatedAt = kMoment};
    const nlohmann::json json = snippet;
    EXPECT_FALSE(json.contains("engine")) << "saved with no active connection";
    // Empty tags are still written as an empty array, unlike the absent engine, and the reader
    // insists on the key.
    EXPECT_EQ(json.at("tags"), nlohmann::json::array());
    EXPECT_EQ(json.at("updatedAt"), "2026-03-01T09:41:07Z");
    EXPECT_EQ(json.get<SavedSQLSnippet>(), snippet);

    SavedSQLSnippet tagged = snippet;
    tagged.engine = DatabaseEngine::duckdb;
    tagged.tags = {"b", "a"};
    EXPECT_EQ(nlohmann::json(tagged).get<SavedSQLSnippet>(), tagged);
    // Tags are compared in order, so the same two tags swapped make a different snippet.
    SavedSQLSnippet reordered = tagged;
    reordered.tags = {"a", "b"};
    EXPECT_NE(reordered, tagged);

    for (const char *key : {"id", "title", "sql", "tags", "updatedAt"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<SavedSQLSnippet>(), nlohmann::json::exception) << key;
    }
    // One element that is not a string refuses the whole snippet; it is not skipped.
    nlohmann::json badTag = json;
    badTag["tags"] = nlohmann::json::array({1});
    EXPECT_THROW((void)badTag.get<SavedSQLSnippet>(), nlohmann::json::exception);
}
