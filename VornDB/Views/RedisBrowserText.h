#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Redis browser's texts made from values alone: no widgets, so each is tested on its own.
namespace vorndb {

// The TTL field's text as seconds: blanks and tabs at both ends dropped, then an optional sign and digits
// within 64 bits; anything else is no TTL.
std::optional<std::int64_t> redisTTLFromText(std::string_view text);
// A key's time to live as the inspector's header writes it: "TTL: ∞" without expiry, else "TTL: 45s".
QString redisTTLCaption(std::int64_t ttlSeconds);

// Under a collection shown in pages: how many of how many members, and its memory where known, e.g.
// "Showing 1,000 of 200,000 · 9.8 MB in memory".
QString redisCollectionCaption(vorn::VornLanguage language, std::size_t shownMembers, std::int64_t totalMembers,
                               std::optional<std::int64_t> memoryBytes);
// Bytes that are not text, as lines of sixteen hexadecimal bytes (at most the first 64 KiB).
QString redisHexDump(const std::string &bytes);

} // namespace vorndb
