#include "VornDBCore/Models/SavedSQLSnippet.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const SavedSQLSnippet &snippet)
{
    json = nlohmann::json::object();
    json["id"] = snippet.id;
    json["title"] = snippet.title;
    json["sql"] = snippet.sql;
    modeljson::putOptional(json, "engine", snippet.engine);
    json["tags"] = snippet.tags; // an empty list is written as []
    json["updatedAt"] = storeDateJSON(snippet.updatedAt);
}

void from_json(const nlohmann::json &json, SavedSQLSnippet &snippet)
{
    using namespace modeljson;
    snippet = SavedSQLSnippet{
        .id = required<UUID>(json, "id"),
        .title = required<std::string>(json, "title"),
        .sql = required<std::string>(json, "sql"),
        .engine = optional<DatabaseEngine>(json, "engine"),
        .tags = required<std::vector<std::string>>(json, "tags"),
        .updatedAt = required<Date>(json, "updatedAt"),
    };
}

} // namespace vorndb
