#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

namespace vorndb {

// What a view lays out of a value that may be large: a bounded prefix, whole UTF-8 characters only, each
// line cut to a bounded length, and the value's true size, so a 50 MB cell costs what 64 KiB do. The
// whole value stays with its owner, for copying or saving.
struct ValuePreview {
    static constexpr std::size_t defaultBytes = 64 * 1024;
    static constexpr std::size_t defaultLineCharacters = 4096;

    QString text;
    bool cut = false;           // a prefix, or a line cut short
    std::size_t totalBytes = 0; // of the whole value

    static ValuePreview of(std::string_view value, std::size_t maxBytes = defaultBytes,
                           std::size_t maxLineCharacters = defaultLineCharacters);
    // A grid cell's one line: the value's first line, at most `maxCharacters` of it, ending in an ellipsis
    // where anything was left out. Reads only a bounded prefix, so it costs the same for any size.
    static QString singleLine(std::string_view value, std::size_t maxCharacters = defaultLineCharacters);
};

} // namespace vorndb
