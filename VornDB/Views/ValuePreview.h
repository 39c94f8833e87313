#pragma once

#include "VornKit/Localization/VornLanguage.h"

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
    static constexpr std::size_t cellLineCharacters = 1024;

    QString text;
    bool cut = false;           // a prefix, or a line cut short
    std::size_t totalBytes = 0; // of the whole value
    std::size_t shownBytes = 0; // of the value laid out, without the ellipses that mark a cut line

    static ValuePreview of(std::string_view value, std::size_t maxBytes = defaultBytes,
                           std::size_t maxLineCharacters = defaultLineCharacters);
    // One line for a grid cell: line breaks shown as spaces, at most `maxCharacters`, read from a prefix
    // only, ending in an ellipsis where cut.
    static QString cellLine(std::string_view value, std::size_t maxCharacters = cellLineCharacters);
};

// A size as the views write it: "812 bytes", "4.2 KB", "50.0 MB" ("50,0 MB" in Turkish).
QString valueSizeText(std::size_t bytes, bool turkish);
// Under a value shown cut, in every view: how much of how much, "Showing 65.5 KB of 50.0 MB", both parts in
// the one unit system every size is written in.
QString valueShownCaption(vorn::VornLanguage language, std::size_t shownBytes, std::size_t totalBytes);

} // namespace vorndb
