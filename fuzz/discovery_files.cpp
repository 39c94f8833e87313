// libFuzzer target over the files local discovery reads: a project's ".env", the SSH client
// configuration and the local web server's site registry. The first input byte picks the file
// ('0', '1', '2' in the seeds); the rest is its content.

#include "FuzzSupport.h"

#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

using vorndb::DatabaseEngine;
using vorndb::LocalDatabaseDiscoveryService;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// At most the main database and a Redis companion, each naming where it was found.
void readDotEnv(std::string_view content)
{
    const auto project = vorn::fuzz::scratchFolder() / "project";
    const auto candidates = LocalDatabaseDiscoveryService::parseDotEnv(content, project, "Workspace");
    require(candidates.size() <= 2);
    for (const auto &candidate : candidates) {
        require(candidate.source == "Workspace" && !candidate.id.empty());
        require(candidate.projectDirectory == project.string());
        (void)candidate.toConnectionProfile();
    }
    if (candidates.size() == 2) {
        require(candidates[1].engine == DatabaseEngine::redis);
    }
}

// Only named hosts are suggested: a block whose first pattern has a wildcard sets defaults.
void readSSHConfig(std::string_view text)
{
    for (const auto &host : LocalDatabaseDiscoveryService::parseSSHConfig(text)) {
        require(!host.alias.empty() && host.alias.find_first_of("*? \t") == std::string::npos);
    }
}

void readSiteRegistry(std::string_view bytes)
{
    const auto file = vorn::fuzz::scratchFolder() / "sites.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (const auto &path : LocalDatabaseDiscoveryService::extractPathsFromVornServeSitesJSON(file)) {
        require(!path.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // "~" expands to the scratch home folder, never the user's.
    const auto &scratch = vorn::fuzz::scratchFolder();
    if (size == 0 || scratch.empty()) {
        return 0;
    }
    const std::string_view content(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: readDotEnv(content); break;
    case 1: readSSHConfig(content); break;
    default: readSiteRegistry(content); break;
    }
    return 0;
}
