// Host suggestions from the user's SSH client configuration.
#include "VornDBCore/Discovery/ConfigurationText.h"
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornDBCore/Models/DecimalInteger.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"
#include "VornKit/Platform/XdgPaths.h"

namespace vorndb {
namespace {

using configuration_text::trimmingSpacesAndTabs;

// The values gathered for the block being read. Keywords that stand before the first "Host" line
// collect here too and are dropped, as finish suggests nothing without an alias.
struct HostBlock {
    std::optional<std::string> alias;
    std::optional<std::string> hostName;
    std::string user;
    std::int64_t port = 22;
    std::optional<std::string> identityFile;
};

// Wildcard blocks set defaults for many hosts; they name no host to suggest.
void finish(HostBlock &block, std::vector<SSHConfigHostSuggestion> &suggestions)
{
    if (block.alias && !block.alias->empty() && block.alias->find_first_of("*?") == std::string::npos) {
        suggestions.push_back({.alias = *block.alias,
                               .hostName = block.hostName.value_or(*block.alias),
                               .user = block.user,
                               .port = block.port,
                               .identityFile = block.identityFile});
    }
    // Reset also when nothing was suggested, or the user and port of a skipped wildcard block
    // would turn up in the next host.
    block = HostBlock{};
}

// The keyword ends at the first white space or "=". A white-space separator may be followed by
// blanks and one "=" ("Port = 2222"), which belong to the separator, not to the value.
std::optional<std::pair<std::string_view, std::string_view>> keywordAndRest(std::string_view line)
{
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '=') {
            return std::pair(line.substr(0, at), line.substr(at + 1));
        }
        // A white-space character may take several bytes, so its length is added rather than one.
        if (const std::size_t space = vorn::utf8::whiteSpaceLengthAt(line.substr(at)); space > 0) {
            std::string_view rest = trimmingSpacesAndTabs(line.substr(at + space));
            if (!rest.empty() && rest.front() == '=') {
                rest.remove_prefix(1);
            }
            return std::pair(line.substr(0, at), rest);
        }
    }
    return std::nullopt;
}

// Strips blanks and double quotes from the two ends only, so "~/my keys/id" in quotes keeps its
// inner blank. Text made up of nothing else gives an empty view.
std::string_view trimmingBlanksAndQuotes(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\"");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\"") - first + 1);
}

// The first of the block's host patterns.
std::optional<std::string> firstPattern(std::string_view value)
{
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    value.remove_prefix(first);
    // For "web web.local" this is "web"; when no blank follows, find_first_of gives npos and
    // substr takes the whole rest.
    return std::string(value.substr(0, value.find_first_of(" \t")));
}

} // namespace

// Fills one block line by line until the next "Host" line or the end of the text hands it to
// finish. "Host web" followed by "Port = 2222" gives alias and host name "web" with port 2222. A
// line without a separator or without a value is passed over.
std::vector<SSHConfigHostSuggestion> LocalDatabaseDiscoveryService::parseSSHConfig(std::string_view text)
{
    std::vector<SSHConfigHostSuggestion> suggestions;
    HostBlock block;
    for (std::string_view rawLine : configuration_text::nonEmptyLines(text)) {
        const std::string_view line = trimmingSpacesAndTabs(rawLine);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto split = keywordAndRest(line);
        if (!split || split->second.empty()) {
            continue;
        }
        // Keywords match in any letter case, while values keep theirs.
        const std::string keyword = vorn::UnicodeText::lowercased(split->first);
        const std::string value(trimmingBlanksAndQuotes(split->second));
        if (keyword == "host") {
            finish(block, suggestions);
            block.alias = firstPattern(value);
        } else if (keyword == "hostname") {
            block.hostName = value;
        } else if (keyword == "user") {
            block.user = value;
        } else if (keyword == "port") {
            // A value that does not parse leaves the block's present port, 22 unless an earlier
            // line set it.
            if (const auto port = parseDecimalInt64(value)) {
                block.port = *port;
            }
        } else if (keyword == "identityfile") {
            block.identityFile = expandingTildeInPath(value);
        }
        // Match, Include and every other keyword neither end the block nor change it.
    }
    // No "Host" line follows the last block, so it is handed over here.
    finish(block, suggestions);
    return suggestions;
}

std::vector<SSHConfigHostSuggestion> LocalDatabaseDiscoveryService::loadLocalSSHConfigHosts() const
{
    const auto text = configuration_text::readUTF8File(vorn::XdgPaths::home() / ".ssh" / "config");
    // When no text could be read, the result is an empty list rather than an error.
    return text ? parseSSHConfig(*text) : std::vector<SSHConfigHostSuggestion>{};
}

} // namespace vorndb
