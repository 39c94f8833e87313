#pragma once

// The kit's strings are UTF-8 bytes; this is their one way into Qt's strings (QtCore only).

#include <QString>

#include <string_view>

namespace vorn {

// Bytes that are not UTF-8 become U+FFFD, as Qt reads them; an embedded NUL stays a character.
inline QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace vorn
