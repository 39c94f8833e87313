#pragma once

#include "VornKit/Desktop/VornRect.h"
#include "VornKit/Suite/VornLiveActivityTile.h"
#include "VornKit/Suite/VornRAMLiveStatus.h"
#include "VornKit/Suite/VornSuiteLiveStatus.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"
#include "VornKit/Suite/VornVirtualMemorySummary.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Live state shared between suite programs: files in the telemetry folder
// ($XDG_DATA_HOME/HalvanOn/SuiteTelemetry, 0700, files 0600), a tile per program in "LiveTiles", and two
// session-wide notifications. A reader believes a file only while it is fresh and its writer runs, and
// never deletes one.
class VornSuiteTelemetryBus {
public:
    using Clock = std::chrono::system_clock;
    using Token = VornSuiteSessionBus::Token;

    static constexpr const char *telemetryUpdatedNotification = "com.halvanon.suite.telemetryUpdated";
    static constexpr const char *focusDockHoverNotification = "com.halvanon.suite.focusDockHover";

    static VornSuiteTelemetryBus &shared();
    // A given folder is the telemetry folder itself; by default the data home's, looked up on every use.
    explicit VornSuiteTelemetryBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt);

    std::filesystem::path baseDirectory() const;
    std::filesystem::path tilesDirectory() const { return baseDirectory() / "LiveTiles"; }
    std::filesystem::path tileFile(VornSuiteApp app) const;
    // The default folder's, as the studio writes them.
    static std::filesystem::path liveTilesDirectory();
    static std::filesystem::path liveTileFile(VornSuiteApp app);

    // Writes the tile (nothing for one that cannot be encoded); errors are dropped. Peers are told only
    // when asked and the tile could be encoded.
    void publishLiveTile(const VornLiveActivityTile &tile, bool notifyPeers);
    // Removes the program's tile file; a missing file or a failed removal is ignored.
    void clearLiveTile(VornSuiteApp app);
    // Every fresh tile, higher priority first, then newer first; empty when there is no folder of ours.
    std::vector<VornLiveActivityTile> readLiveTiles(Clock::time_point now, double maxAgeSeconds) const;

    // Writes a status record's file in the telemetry folder.
    bool writeStatusFile(const std::string &fileName, std::string_view bytes) const;
    // A status file's bytes when it can be believed.
    std::optional<std::string> readStatusFile(const std::string &fileName) const;
    void removeStatusFile(const std::string &fileName) const;

    // The memory program's status: written (nothing for a record that cannot be encoded), then peers are
    // told when asked, whether or not it was written.
    void publishRAMStatus(const VornRAMLiveStatus &status, bool notifyPeers) const;
    std::optional<VornRAMLiveStatus> readRAMStatus(Clock::time_point now, double maxAgeSeconds) const;
    // The same for the other programs' records (the pulse and kill programs never ask to notify).
    template <typename Status> void publishStatus(const Status &status, bool notifyPeers) const
    {
        if (const auto bytes = status.toJSON()) {
            writeStatusFile(Status::fileName, *bytes);
        }
        if (notifyPeers) {
            postTelemetryUpdated();
        }
    }
    template <typename Status> std::optional<Status> readStatus(Clock::time_point now, double maxAgeSeconds) const
    {
        const auto bytes = readStatusFile(Status::fileName);
        auto status = bytes ? Status::fromJSON(*bytes) : std::nullopt;
        if (!status || !status->isFresh(now, maxAgeSeconds)) {
            return std::nullopt;
        }
        return status;
    }
    // Removes a program's status file; programs without one are left alone.
    void clearStatus(VornSuiteApp app) const;
    VornVirtualMemorySummary readVirtualMemorySummary(Clock::time_point now, const VornMemoryRoots &roots = {}) const;

    static void postTelemetryUpdated();
    static Token observeTelemetryUpdates(std::function<void()> handler);
    // "mini", "studio", or none ("none" is posted).
    static void postFocusDockHoverTarget(const std::optional<std::string> &target);
    static Token observeFocusDockHover(std::function<void(std::optional<std::string>)> handler);
    static void removeObserver(Token token);

    // "mini" or "studio" when the dragged frame's centre lies in a target (half-open edges) or overlaps
    // it by at least 22 % of the frame; the mini target wins. Frames 1 point wide or less take nothing.
    static std::optional<std::string> detectDockDropTarget(const VornRect &dragged, const std::optional<VornRect> &mini,
                                                           const std::optional<VornRect> &studio);

private:
    std::optional<std::filesystem::path> baseDirectory_;
};

} // namespace vorn
