/*
 * Reads the schema objects of one SQLite file into memory, closes the session, and then prints the
 * list either as a single JSON object or as one line for each object, holding its kind, a tab and
 * its name.
 */
#include "VornDBCLI/TablesCommand.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/CLIFailure.h"
#include "VornDBCLI/CommandLine.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <fmt/format.h>

namespace vorndb::cli {
namespace {

// The last component of a path, as a file name ("a/b.db/" gives "b.db").
std::string lastPathComponent(std::string path)
{
    // The size check keeps "/" from being stripped to nothing.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto slash = path.rfind('/');
    // A path without a slash is already a name. For "/" the text after the slash would be empty,
    // so the root is returned whole.
    return slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
}

} // namespace

void runTablesCommand(const CommandLine &line, BufferedOutput &out)
{
    const auto positionals = line.positionals();
    if (positionals.empty()) {
        throw CLIFailure("Usage: vorndb tables <sqlite-file-path> [--json]", 2);
    }
    // Kept for the summary too, which therefore names the file after expansion.
    const std::string path = expandingTildeInPath(positionals.front());
    SQLiteSession session(path, true);
    const auto objects = session.listSchemaObjects();
    session.close();

    if (line.json) {
        // The writer appends to the buffer behind out. JsonWriter keeps the order of the calls, so
        // the sorted order of the keys is held here by hand; a new key must go in its alphabetical
        // place.
        JsonWriter json(out.buffer());
        json.beginObject();
        json.key("count");
        json.integer(static_cast<std::int64_t>(objects.size()));
        json.key("objects");
        json.beginArray();
        for (const auto &object : objects) {
            json.beginObject();
            json.key("kind");
            json.string(rawValue(object.kind));
            json.key("name");
            json.string(object.name);
            json.endObject();
        }
        json.endArray();
        json.key("ok");
        json.boolean(true);
        json.key("summary");
        json.string(fmt::format("{} schema object(s) in {}.", objects.size(), lastPathComponent(path)));
        json.endObject();
        out.append("\n");
        return;
    }
    // With no objects the text form prints nothing, where the JSON form still gives a count of 0.
    for (const auto &object : objects) {
        out.append(rawValue(object.kind));
        out.append("\t");
        out.append(object.name);
        out.append("\n");
    }
}

} // namespace vorndb::cli
