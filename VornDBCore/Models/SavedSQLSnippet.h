#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/StoreDate.h"
#include "VornDBCore/Models/UUID.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// A piece of SQL the user saved under a title. Never changed after saving, only deleted.
struct SavedSQLSnippet {
    UUID id{};
    std::string title{};
    std::string sql{};
    std::optional<DatabaseEngine> engine{}; // of the connection active when saved
    std::vector<std::string> tags{};
    Date updatedAt{};

    bool operator==(const SavedSQLSnippet &) const = default;
};

void to_json(nlohmann::json &json, const SavedSQLSnippet &snippet);
void from_json(const nlohmann::json &json, SavedSQLSnippet &snippet);

} // namespace vorndb
