#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/XdgPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace vorn {

VornSuiteTelemetryBus &VornSuiteTelemetryBus::shared()
{
    static VornSuiteTelemetryBus bus;
    return bus;
}

std::filesystem::path VornSuiteTelemetryBus::liveTilesDirectory()
{
    return XdgPaths::suiteDataDirectory() / "Telemetry" / "LiveTiles";
}

std::filesystem::path VornSuiteTelemetryBus::liveTileFile(VornSuiteApp app)
{
    std::string name(programName(app));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return liveTilesDirectory() / (name + ".json");
}

void VornSuiteTelemetryBus::publishLiveTile(const VornLiveActivityTile &tile, bool notifyPeers)
{
    (void)notifyPeers;
    try {
        AtomicFile::createDirectories(liveTilesDirectory(), 0700);
        AtomicFile::write(liveTileFile(tile.app), nlohmann::json(tile).dump(2), 0600);
    } catch (...) { // a tile is a courtesy to other programs; its failure must not reach the caller
    }
}

void VornSuiteTelemetryBus::clearLiveTile(VornSuiteApp app)
{
    std::error_code ignored;
    std::filesystem::remove(liveTileFile(app), ignored);
}

} // namespace vorn
