/*
 * Converts a history entry to and from JSON, strictly except for the connection id and the error
 * message, which may be absent.
 */
#include "VornDBCore/Models/QueryHistoryEntry.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const QueryHistoryEntry &entry)
{
    json = nlohmann::json::object();
    json["id"] = entry.id;
    // Left out when the entry has no connection; the reader takes a missing key as nullopt.
    modeljson::putOptional(json, "connectionID", entry.connectionID);
    json["connectionName"] = entry.connectionName;
    json["engine"] = entry.engine;
    json["sql"] = entry.sql;
    // Dates need storeDateJSON, the counterpart of the storeDateFromJSON that decoding a Date
    // calls.
    json["executedAt"] = storeDateJSON(entry.executedAt);
    json["executionMs"] = entry.executionMs;
    json["rowCount"] = entry.rowCount;
    json["succeeded"] = entry.succeeded;
    modeljson::putOptional(json, "errorMessage", entry.errorMessage);
}

// The entry is replaced only after all members have decoded. executionMs takes any JSON number, so
// 12 reads as 12.0, while rowCount accepts integers only.
void from_json(const nlohmann::json &json, QueryHistoryEntry &entry)
{
    using namespace modeljson;
    entry = QueryHistoryEntry{
        .id = required<UUID>(json, "id"),
        .connectionID = optional<UUID>(json, "connectionID"),
        .connectionName = required<std::string>(json, "connectionName"),
        .engine = required<DatabaseEngine>(json, "engine"),
        .sql = required<std::string>(json, "sql"),
        .executedAt = required<Date>(json, "executedAt"),
        .executionMs = required<double>(json, "executionMs"),
        .rowCount = required<std::int64_t>(json, "rowCount"),
        .succeeded = required<bool>(json, "succeeded"),
        .errorMessage = optional<std::string>(json, "errorMessage"),
    };
}

} // namespace vorndb
