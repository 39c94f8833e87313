#pragma once

namespace vorndb::cli {

class BufferedOutput;
struct CommandLine;

// `vorndb query <path> <sql...>`: runs the SQL against an SQLite file and prints its result.
void runQueryCommand(const CommandLine &line, BufferedOutput &out);

} // namespace vorndb::cli
