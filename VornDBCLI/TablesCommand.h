#pragma once

namespace vorndb::cli {

class BufferedOutput;
struct CommandLine;

// `vorndb tables <path>`: the schema objects of an SQLite file, opened read-only.
void runTablesCommand(const CommandLine &line, BufferedOutput &out);

} // namespace vorndb::cli
