/*
 * Passes small JSON records between suite programs through files in one folder, and signals
 * changes over the session bus. A publisher encodes a record, prepares the private folder, writes
 * the file and then, if asked, posts a notification with no data in it, so a listener has to read
 * the files again to see what changed. Readers first check that the folder is private, then drop
 * records that cannot be decoded or are too old for the caller. The object holds only an optional
 * folder override. The dock functions are separate: they turn dragged frames into a target word
 * and carry such words over the same bus.
 */
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include "VornKit/Suite/VornSuiteFiles.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorn {

namespace fs = std::filesystem;

VornSuiteTelemetryBus &VornSuiteTelemetryBus::shared()
{
    // Built on the first call, with thread-safe initialisation, and without an override, so it
    // works on the default folder.
    static VornSuiteTelemetryBus bus;
    return bus;
}

VornSuiteTelemetryBus::VornSuiteTelemetryBus(std::optional<fs::path> baseDirectory)
    : baseDirectory_(std::move(baseDirectory))
{
}

fs::path VornSuiteTelemetryBus::baseDirectory() const
{
    return baseDirectory_ ? *baseDirectory_ : VornSuiteFiles::telemetryDirectory();
}

fs::path VornSuiteTelemetryBus::tileFile(VornSuiteApp app) const
{
    // One fixed name per program means a later tile goes to the same file. The ".json" ending is
    // what readLiveTiles filters on.
    return tilesDirectory() / (lowerCaseName(app) + ".json");
}

fs::path VornSuiteTelemetryBus::liveTilesDirectory()
{
    return VornSuiteTelemetryBus().tilesDirectory();
}

fs::path VornSuiteTelemetryBus::liveTileFile(VornSuiteApp app)
{
    return VornSuiteTelemetryBus().tileFile(app);
}

void VornSuiteTelemetryBus::publishLiveTile(const VornLiveActivityTile &tile, bool notifyPeers)
{
    const auto bytes = tile.toJSON();
    if (!bytes) {
        return;
    }
    // The parent folder has to be ready before the one inside it; if either step fails, the tile
    // is not written.
    if (VornSuiteFiles::preparePrivateDirectory(baseDirectory()) &&
        VornSuiteFiles::preparePrivateDirectory(tilesDirectory())) {
        VornSuiteFiles::writeOwnFile(tileFile(tile.app), *bytes);
    }
    // Posting comes after the write so that a peer reading at once can find the new tile.
    if (notifyPeers) {
        postTelemetryUpdated();
    }
}

void VornSuiteTelemetryBus::clearLiveTile(VornSuiteApp app)
{
    if (VornSuiteFiles::isPrivateDirectory(baseDirectory())) {
        VornSuiteFiles::removeOwnFile(tileFile(app));
    }
}

std::vector<VornLiveActivityTile> VornSuiteTelemetryBus::readLiveTiles(Clock::time_point now,
                                                                       double maxAgeSeconds) const
{
    std::vector<VornLiveActivityTile> tiles;
    const auto folder = tilesDirectory();
    if (!VornSuiteFiles::isPrivateDirectory(baseDirectory()) || !VornSuiteFiles::isPrivateDirectory(folder)) {
        return tiles;
    }
    std::error_code error;
    // With the error_code overloads a folder that cannot be opened gives no entries, and a failure
    // midway ends the loop but keeps the tiles gathered so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        const auto extension = ascii::lowercased(it->path().extension().string());
        if (name.starts_with('.') || extension != ".json") {
            continue;
        }
        const auto read = VornSuiteFiles::readOwnFile(it->path());
        if (read.outcome != VornSuiteFiles::ReadOutcome::read) {
            continue;
        }
        // A tile that fails to decode or is stale is skipped alone; the rest of the folder is
        // still read.
        if (auto tile = VornLiveActivityTile::fromJSON(read.bytes); tile && tile->isFresh(now, maxAgeSeconds)) {
            tiles.push_back(std::move(*tile));
        }
    }
    // Priorities 2 (older), 5 and 2 (newer) come out as 5, 2 (newer), 2 (older). Full ties keep
    // the order in which the directory listed them.
    std::stable_sort(tiles.begin(), tiles.end(), [](const auto &a, const auto &b) {
        if (a.priority != b.priority) {
            return a.priority > b.priority;
        }
        return a.timestamp > b.timestamp;
    });
    return tiles;
}

bool VornSuiteTelemetryBus::writeStatusFile(const std::string &fileName, std::string_view bytes) const
{
    return VornSuiteFiles::preparePrivateDirectory(baseDirectory()) &&
           VornSuiteFiles::writeOwnFile(baseDirectory() / fileName, bytes);
}

std::optional<std::string> VornSuiteTelemetryBus::readStatusFile(const std::string &fileName) const
{
    if (!VornSuiteFiles::isPrivateDirectory(baseDirectory())) {
        return std::nullopt;
    }
    auto read = VornSuiteFiles::readOwnFile(baseDirectory() / fileName);
    if (read.outcome != VornSuiteFiles::ReadOutcome::read) {
        return std::nullopt;
    }
    // A member of a local is not moved implicitly on return, so the explicit move saves a copy of
    // the bytes.
    return std::move(read.bytes);
}

void VornSuiteTelemetryBus::removeStatusFile(const std::string &fileName) const
{
    VornSuiteFiles::removeOwnFile(baseDirectory() / fileName);
}

void VornSuiteTelemetryBus::publishRAMStatus(const VornRAMLiveStatus &status, bool notifyPeers) const
{
    if (const auto bytes = status.toJSON()) {
        writeStatusFile(VornRAMLiveStatus::fileName, *bytes);
    }
    if (notifyPeers) {
        postTelemetryUpdated();
    }
}

std::optional<VornRAMLiveStatus> VornSuiteTelemetryBus::readRAMStatus(Clock::time_point now, double maxAgeSeconds) const
{
    const auto bytes = readStatusFile(VornRAMLiveStatus::fileName);
    auto status = bytes ? VornRAMLiveStatus::fromJSON(*bytes) : std::nullopt;
    if (!status || !status->isFresh(now, maxAgeSeconds)) {
        return std::nullopt;
    }
    return status;
}

void VornSuiteTelemetryBus::clearStatus(VornSuiteApp app) const
{
    // The name is built here, not taken from a record type's fileName, so the two must agree for
    // the removal to hit the written file. A further program with a status file needs its own
    // case.
    switch (app) {
    case VornSuiteApp::vornRAM:
    case VornSuiteApp::vornPulse:
    case VornSuiteApp::vornKill:
    case VornSuiteApp::vornMixer:
    case VornSuiteApp::vornMusic:
    case VornSuiteApp::vornFocus:
    case VornSuiteApp::vornTask: removeStatusFile(lowerCaseName(app) + "-live.json"); break;
    default: break;
    }
}

VornVirtualMemorySummary VornSuiteTelemetryBus::readVirtualMemorySummary(Clock::time_point now,
                                                                          const VornMemoryRoots &roots) const
{
    return VornVirtualMemorySummary::read(*this, now, roots);
}

void VornSuiteTelemetryBus::postTelemetryUpdated()
{
    VornSuiteSessionBus::shared()->post(telemetryUpdatedNotification, {});
}

VornSuiteTelemetryBus::Token VornSuiteTelemetryBus::observeTelemetryUpdates(std::function<void()> handler)
{
    return VornSuiteSessionBus::shared()->observe(telemetryUpdatedNotification,
                                                  [handler](const std::string &) { handler(); });
}

void VornSuiteTelemetryBus::postFocusDockHoverTarget(const std::optional<std::string> &target)
{
    VornSuiteSessionBus::shared()->post(focusDockHoverNotification, target.value_or("none"));
}

VornSuiteTelemetryBus::Token
VornSuiteTelemetryBus::observeFocusDockHover(std::function<void(std::optional<std::string>)> handler)
{
    return VornSuiteSessionBus::shared()->observe(focusDockHoverNotification, [handler](const std::string &object) {
        // Words other than the two known ones, "none" included, reach the handler as no target.
        handler(object == "mini" || object == "studio" ? std::optional<std::string>(object) : std::nullopt);
    });
}

void VornSuiteTelemetryBus::removeObserver(Token token)
{
    VornSuiteSessionBus::shared()->removeObserver(token);
}

std::optional<std::string> VornSuiteTelemetryBus::detectDockDropTarget(const VornRect &dragged,
                                                                       const std::optional<VornRect> &mini,
                                                                       const std::optional<VornRect> &studio)
{
    const double centreX = dragged.x + dragged.width / 2;
    const double centreY = dragged.y + dragged.height / 2;
    // Array order is the precedence: mini goes through both tests before studio is looked at, so a
    // sufficient overlap with mini beats a centre inside studio.
    const std::pair<const std::optional<VornRect> *, const char *> targets[] = {{&mini, "mini"}, {&studio, "studio"}};
    for (const auto &[candidate, word] : targets) {
        if (!*candidate) {
            continue;
        }
        const auto &target = **candidate;
        // The size test also keeps the area division below away from zero.
        if (!(dragged.width > 1 && dragged.height > 1 && target.width > 1 && target.height > 1)) {
            continue;
        }
        // A target at x 0 and 100 wide takes a centre at 0 but not at 100, so adjoining targets
        // never both claim an edge.
        if (centreX >= target.x && centreX < target.x + target.width && centreY >= target.y &&
            centreY < target.y + target.height) {
            return std::string(word);
        }
        const double overlapWidth =
            std::min(dragged.x + dragged.width, target.x + target.width) - std::max(dragged.x, target.x);
        const double overlapHeight =
            std::min(dragged.y + dragged.height, target.y + target.height) - std::max(dragged.y, target.y);
        // Both sides must be positive on their own, because two negative gaps would multiply into
        // a positive area. A 100 by 50 frame overlapping by 40 by 30 gives 1200 / 5000 = 0.24 and
        // is taken; 40 by 25 gives 0.20 and is not.
        if (overlapWidth > 0 && overlapHeight > 0 &&
            overlapWidth * overlapHeight / (dragged.width * dragged.height) >= 0.22) {
            return std::string(word);
        }
    }
    return std::nullopt;
}

} // namespace vorn
