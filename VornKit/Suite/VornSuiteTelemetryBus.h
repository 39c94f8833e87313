#pragma once

#include "VornKit/Suite/VornLiveActivityTile.h"

#include <filesystem>

namespace vorn {

// The suite's telemetry bus in its least form: live tiles as JSON files in
// <suite data folder>/Telemetry/LiveTiles, one per program, named after the program in lower case.
class VornSuiteTelemetryBus {
public:
    static VornSuiteTelemetryBus &shared();

    static std::filesystem::path liveTilesDirectory();
    static std::filesystem::path liveTileFile(VornSuiteApp app);

    // Writes the tile (creating the folder); every error is dropped. Peers are not told yet: the
    // session-wide notification of a new tile is not built, so `notifyPeers` changes nothing.
    void publishLiveTile(const VornLiveActivityTile &tile, bool notifyPeers);
    // Removes the program's tile file; a missing file or a failed removal is ignored.
    void clearLiveTile(VornSuiteApp app);
};

} // namespace vorn
