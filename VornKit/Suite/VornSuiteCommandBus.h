#pragma once

#include "VornKit/Suite/VornSuiteCommandEnvelope.h"
#include "VornKit/Suite/VornSuiteCommandResult.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn {

// Carries commands between suite programs: one JSON file per target in <telemetry folder>/Commands
// ("vorndb-cmd.json"), announced by the session-wide notification "com.halvanon.suite.command.<lower
// name>". A newer command replaces an unconsumed one; a listener takes a command only when it is at
// most 25 s from its own clock in either direction, and deletes whatever file it finds.
//
// Files are written 0600 in 0700 folders of this user; a file that is a link, another user's, or
// writable by group or others is never believed.
class VornSuiteCommandBus {
public:
    using Handler = std::function<void(const VornSuiteCommandEnvelope &)>;
    using Token = VornSuiteSessionBus::Token;
    using Clock = std::chrono::system_clock;

    static constexpr std::chrono::seconds pendingCommandMaxAge{25};
    // The limit of a command line run that `send` starts and does not wait for.
    static constexpr double sendTimeoutSeconds = 45;

    static VornSuiteCommandBus &shared();
    // A given folder holds "Commands" itself; by default the telemetry folder of the data home.
    explicit VornSuiteCommandBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt);
    // Its listeners and observers stop with it.
    ~VornSuiteCommandBus();
    VornSuiteCommandBus(const VornSuiteCommandBus &) = delete;
    VornSuiteCommandBus &operator=(const VornSuiteCommandBus &) = delete;

    const std::filesystem::path &commandsDirectory() const { return commandsDirectory_; }
    std::filesystem::path commandFile(VornSuiteApp app) const;
    static std::string notificationName(VornSuiteApp app);
    static std::string dataChangedNotificationName(VornSuiteApp app);
    static void postDataChanged(VornSuiteApp app);

    // Writes the target's command file, nothing more. An envelope without an id gets one.
    bool writeCommandFile(VornSuiteCommandEnvelope envelope);
    // Writes the file and announces it: a listener of the target takes it now, or later when it starts.
    bool enqueue(const VornSuiteCommandEnvelope &envelope);

    std::optional<VornSuiteCommandEnvelope> peekPendingCommand(VornSuiteApp app, Clock::time_point now,
                                                               double maxAgeSeconds) const;
    // Deletes the file it found (also a stale, foreign, undecodable or refused one).
    std::optional<VornSuiteCommandEnvelope> consumePendingCommand(VornSuiteApp app, Clock::time_point now,
                                                                  double maxAgeSeconds) const;

    // Hands over the pending command at once when fresh, then each announced one until `stopListening`.
    // The handler runs where the session bus delivers (the GUI thread with the D-Bus form).
    Token startListening(VornSuiteApp app, Handler handler, Clock::time_point now = Clock::now());
    void stopListening(Token token);
    Token observeDataChanged(VornSuiteApp app, std::function<void()> handler);

    // Hands the command on without waiting: a headless kind with a command line starts its run in the
    // background; other kinds go to the running target or, when asked, to one launched for it.
    bool send(VornSuiteCommandKind kind, VornSuiteApp from, VornSuiteApp to,
              std::optional<std::int32_t> targetPID = std::nullopt,
              std::optional<std::string> targetName = std::nullopt, std::optional<std::string> payload = std::nullopt,
              bool launchIfNeeded = false, bool bringToFront = false);
    // The same, waiting for a command line run; blocks, so call it off the GUI thread.
    VornSuiteCommandResult execute(VornSuiteCommandKind kind, VornSuiteApp from, VornSuiteApp to,
                                   std::optional<std::int32_t> targetPID = std::nullopt,
                                   std::optional<std::string> targetName = std::nullopt,
                                   std::optional<std::string> payload = std::nullopt, bool launchIfNeeded = false,
                                   bool bringToFront = false,
                                   const std::vector<std::filesystem::path> &extraCLISearchDirectories = {},
                                   double timeoutSeconds = 45);

private:
    std::optional<VornSuiteCommandEnvelope> readPending(VornSuiteApp app, Clock::time_point now,
                                                        double maxAgeSeconds, bool consume) const;
    void announce(VornSuiteApp app) const;
    Token remember(Token token);

    std::mutex tokensLock_;
    std::set<Token> tokens_;

    std::filesystem::path baseDirectory_;
    std::filesystem::path commandsDirectory_;
};

} // namespace vorn
