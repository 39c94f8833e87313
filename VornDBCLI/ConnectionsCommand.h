#pragma once

namespace vorndb {
class ConnectionStore;
}

namespace vorndb::cli {

class BufferedOutput;
struct CommandLine;

// `vorndb connections`: the saved profiles, one line each, or one JSON object. Never a password.
void runConnectionsCommand(const CommandLine &line, ConnectionStore &store, BufferedOutput &out);

} // namespace vorndb::cli
