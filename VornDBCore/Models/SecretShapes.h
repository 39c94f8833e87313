#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorndb {

// Values shaped like credentials whatever name they are bound to: a JWT, a PEM block, a Bearer or Basic
// token, a URL or connection string with a user part or a password (or cut where a password is joined
// on), user/password@db and user:password@host, a .pgpass line, a key=value pair whose key names a secret, a JSON
// member named like one, and long strings of high entropy (API keys, hashes, random tokens). Read as free text: the
// shape may sit anywhere inside a longer value, a statement's literal or comment, a command's argument or a message.
// The one detector every path that keeps text asks.
class SecretShapes {
public:
    SecretShapes() = delete;

    struct Run {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(const Run &) const = default;
    };

    // The runs of `text` that have such a shape, in ascending order; runs may overlap.
    static std::vector<Run> credentialRuns(std::string_view text);

    static bool holdsCredential(std::string_view text) { return !credentialRuns(text).empty(); }
};

} // namespace vorndb
