#pragma once

#include "VornDBCore/RedisRESPDriver/RESPValue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// One command as the server describes it (COMMAND INFO): its own name, flags and ACL categories, and for a
// container such as CONFIG its subcommands. Names, flags and categories are kept in lower case.
struct RedisCommandTraits {
    std::string name; // "config|set" for a subcommand
    std::vector<std::string> flags;
    std::vector<std::string> categories; // with their "@"
    // The flags of every key the command names, as COMMAND INFO gives them ("rm", "ow",
    // "delete", "update", "insert"...).
    std::vector<std::string> keyFlags;
    std::vector<RedisCommandTraits> subcommands;

    bool hasFlag(std::string_view flag) const;
    bool inCategory(std::string_view category) const;
    // Whether some key the command names is removed, overwritten or has data removed or replaced in it.
    bool removesOrOverwritesKeys() const;
    // The subcommand the second word names, none when the server has no such subcommand.
    const RedisCommandTraits *subcommand(std::string_view word) const;
    // One entry of a COMMAND INFO reply; none for a null entry (no such command) or one not read.
    static std::optional<RedisCommandTraits> fromReply(const RESPValue &entry);
};

// What a connection knows of the command a line's first word names.
struct RedisCommandLookup {
    enum class State { known, unknown, unread };
    State state = State::unread; // unknown: the server has no such command; unread: it could not be asked
    std::shared_ptr<const RedisCommandTraits> traits{};
};

} // namespace vorndb
