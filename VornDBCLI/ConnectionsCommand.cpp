/*
 * Loads the saved connection profiles and prints them as one JSON object or as a line of text
 * each. Both forms only add to the output's buffer, so flushing is left to the caller.
 */
#include "VornDBCLI/ConnectionsCommand.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/CommandLine.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Store/ConnectionStore.h"

#include <fmt/format.h>

namespace vorndb::cli {
namespace {

void writeEntry(JsonWriter &json, const DatabaseConnectionProfile &profile)
{
    json.beginObject();
    json.key("database");
    json.string(profile.database);
    json.key("engine");
    json.string(rawValue(profile.engine));
    // The key is left out when there is no path, but an empty path is still written, unlike in the
    // text form.
    if (profile.filePath) {
        json.key("filePath");
        json.string(*profile.filePath);
    }
    json.key("host");
    json.string(profile.host);
    json.key("id");
    json.string(profile.id.uuidString());
    json.key("name");
    json.string(profile.name);
    json.endObject();
}

} // namespace

void runConnectionsCommand(const CommandLine &line, ConnectionStore &store, BufferedOutput &out)
{
    const auto profiles = store.loadConnections();
    const std::string summary = fmt::format("{} saved database connection(s) in VornDB.", profiles.size());
    // Handled ahead of the empty check, so with no profiles a JSON reader still gets an object,
    // with an empty array and a count of 0.
    if (line.json) {
        JsonWriter json(out.buffer());
        json.beginObject();
        json.key("connections");
        json.beginArray();
        for (const auto &profile : profiles) {
            writeEntry(json, profile);
        }
        json.endArray();
        json.key("count");
        json.integer(static_cast<std::int64_t>(profiles.size()));
        json.key("ok");
        json.boolean(true);
        json.key("summary");
        json.string(summary);
        json.endObject();
        out.append("\n");
        return;
    }
    if (profiles.empty()) {
        out.append("No saved database connections in VornDB.\n");
        return;
    }
    for (const auto &profile : profiles) {
        // An empty path counts as none here: host `h` with database `d` then shows `h/d`.
        const bool hasFile = profile.filePath && !profile.filePath->empty();
        const std::string detail = hasFile ? *profile.filePath : profile.host + "/" + profile.database;
        out.append(fmt::format("[{}] {} \u2014 {}\n", rawValue(profile.engine), profile.name, detail));
    }
}

} // namespace vorndb::cli
