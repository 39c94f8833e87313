#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorndb {

// A parsed "vorndb:" URL: open a file, connect to a server, or run a query.
struct DBURLCommand {
    // The studio decides how to open the file.
    struct OpenFile {
        std::string path{};
        bool operator==(const OpenFile &) const = default;
    };
    struct Connect {
        DatabaseEngine engine = defaultDatabaseEngine;
        std::string host{};
        std::int64_t port = 0;
        std::string database{};
        std::string username{};
        std::optional<std::string> name{};
        bool useSSL = false;
        std::int64_t redisDB = 0;
        bool operator==(const Connect &) const = default;
    };
    struct RunQuery {
        std::optional<std::string> connectionName{};
        std::optional<std::string> filePath{};
        std::string sql{};
        bool operator==(const RunQuery &) const = default;
    };

    std::variant<OpenFile, Connect, RunQuery> value;

    // Pure: reads no file and never fails loudly. A URL it does not understand gives nothing.
    static std::optional<DBURLCommand> parse(std::string_view url);

    bool operator==(const DBURLCommand &) const = default;
};

} // namespace vorndb
