#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/SSHTunnelConfig.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"
#include "VornDBCore/Models/VornDBSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A record read from JSON is either refused with the JSON library's error, or written and read
// back unchanged: what the files hold survives a save.
template <class Record> void readAndRewrite(const nlohmann::json &json)
{
    Record record;
    try {
        record = json.get<Record>();
    } catch (const nlohmann::json::exception &) {
        return;
    }
    const nlohmann::json written = record;
    if (nlohmann::json::parse(written.dump()).get<Record>() != record) {
        std::abort();
    }
}

template <class Record> void readOneOrMany(const nlohmann::json &json)
{
    if (json.is_array()) {
        readAndRewrite<std::vector<Record>>(json);
    } else {
        readAndRewrite<Record>(json);
    }
}

} // namespace

// The records of the connection store, the settings and the history, from any JSON text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    readOneOrMany<vorndb::DatabaseConnectionProfile>(json);
    readOneOrMany<vorndb::SSHTunnelConfig>(json);
    readOneOrMany<vorndb::VornDBSettings>(json);
    readOneOrMany<vorndb::QueryHistoryEntry>(json);
    readOneOrMany<vorndb::SavedSQLSnippet>(json);
    return 0;
}
