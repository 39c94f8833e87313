/*
 * Passes commands between suite programs through one file per target plus an empty notification
 * that tells a listener to read it. Sending writes the file and then announces it; receiving reads
 * the file, deletes it and checks its target and age before a handler sees it. Headless kinds
 * prefer the target's command-line executable and fall back to the file when the target already
 * runs, while other kinds may also launch the target with the file waiting for it. The tokens of
 * observers made here are kept under a lock so that the destructor can end them.
 */
#include "VornKit/Suite/VornSuiteCommandBus.h"

#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Suite/VornSuiteCLIBridge.h"
#include "VornKit/Suite/VornSuiteCatalog.h"
#include "VornKit/Suite/VornSuiteFiles.h"

#include <stop_token>

namespace vorn {

namespace fs = std::filesystem;

VornSuiteCommandBus &VornSuiteCommandBus::shared()
{
    static VornSuiteCommandBus bus;
    return bus;
}

// The second folder is built from the first, which works because baseDirectory_ is declared before
// commandsDirectory_ and so is initialised first.
VornSuiteCommandBus::VornSuiteCommandBus(std::optional<fs::path> baseDirectory)
    : baseDirectory_(baseDirectory ? *baseDirectory : VornSuiteFiles::telemetryDirectory()),
      commandsDirectory_(baseDirectory_ / "Commands")
{
}

// The listening callbacks capture `this`, so they have to be removed before the members they use
// are gone.
VornSuiteCommandBus::~VornSuiteCommandBus()
{
    std::lock_guard guard(tokensLock_);
    for (const auto token : tokens_) {
        VornSuiteSessionBus::shared()->removeObserver(token);
    }
}

// Registers a token for the destructor's clean-up and passes it through, so that it can wrap an
// observe call.
VornSuiteCommandBus::Token VornSuiteCommandBus::remember(Token token)
{
    std::lock_guard guard(tokensLock_);
    tokens_.insert(token);
    return token;
}

fs::path VornSuiteCommandBus::commandFile(VornSuiteApp app) const
{
    // The name depends on the target alone, which is why a second command for the same target
    // overwrites the first whoever sent it.
    return commandsDirectory_ / (lowerCaseName(app) + "-cmd.json");
}

std::string VornSuiteCommandBus::notificationName(VornSuiteApp app)
{
    return "com.halvanon.suite.command." + lowerCaseName(app);
}

std::string VornSuiteCommandBus::dataChangedNotificationName(VornSuiteApp app)
{
    return "com.halvanon.suite.datachanged." + lowerCaseName(app);
}

void VornSuiteCommandBus::postDataChanged(VornSuiteApp app)
{
    VornSuiteSessionBus::shared()->post(dataChangedNotificationName(app), {});
}

// Takes a copy so that a missing id can be filled in; the caller's envelope keeps its empty id.
bool VornSuiteCommandBus::writeCommandFile(VornSuiteCommandEnvelope envelope)
{
    if (envelope.id.empty()) {
        envelope.id = newSuiteCommandID();
    }
    // The chain goes from the outer folder to the inner one to the file, and the first failure
    // stops it, so nothing is written into a folder that could not be prepared.
    return VornSuiteFiles::preparePrivateDirectory(baseDirectory_) &&
           VornSuiteFiles::preparePrivateDirectory(commandsDirectory_) &&
           VornSuiteFiles::writeOwnFile(commandFile(envelope.targetApp), envelope.toJSON());
}

void VornSuiteCommandBus::announce(VornSuiteApp app) const
{
    VornSuiteSessionBus::shared()->post(notificationName(app), {});
}

bool VornSuiteCommandBus::enqueue(const VornSuiteCommandEnvelope &envelope)
{
    // The file has to be in place before the notification, because a listener reads it as soon as
    // it hears. After a failed write nothing is announced.
    if (!writeCommandFile(envelope)) {
        return false;
    }
    announce(envelope.targetApp);
    return true;
}

// Shared by peeking and consuming, which differ in whether the file is deleted. The result is
// empty for a missing, refused, undecodable, misaddressed or out-of-date command alike, so callers
// can't tell these apart.
std::optional<VornSuiteCommandEnvelope> VornSuiteCommandBus::readPending(VornSuiteApp app, Clock::time_point now,
                                                                         double maxAgeSeconds, bool consume) const
{
    // When either folder fails the privacy check the file is neither read nor deleted, even for a
    // consuming call.
    if (!VornSuiteFiles::isPrivateDirectory(baseDirectory_) || !VornSuiteFiles::isPrivateDirectory(commandsDirectory_)) {
        return std::nullopt;
    }
    const auto file = commandFile(app);
    const auto read = VornSuiteFiles::readOwnFile(file);
    if (read.outcome == VornSuiteFiles::ReadOutcome::missing) {
        return std::nullopt;
    }
    // Deleting comes after the bytes are read and before they are judged, so a rejected file does
    // not come up again. A failed removal is ignored and the command can still be returned.
    if (consume) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    if (read.outcome != VornSuiteFiles::ReadOutcome::read) {
        return std::nullopt;
    }
    // A command stamped 12:00:00 and read at 12:00:25.9 is compared with 12:00:25, so it counts as
    // 25 seconds old. The target inside the file must also agree with the file name's target.
    auto envelope = VornSuiteCommandEnvelope::fromJSON(read.bytes);
    // The file carries whole seconds, so the reader's clock is taken at the same grain.
    if (!envelope || envelope->targetApp != app ||
        !VornSuiteFiles::isRecent(envelope->timestamp, std::chrono::floor<std::chrono::seconds>(now), maxAgeSeconds)) {
        return std::nullopt;
    }
    return envelope;
}

std::optional<VornSuiteCommandEnvelope> VornSuiteCommandBus::peekPendingCommand(VornSuiteApp app, Clock::time_point now,
                                                                                double maxAgeSeconds) const
{
    return readPending(app, now, maxAgeSeconds, false);
}

std::optional<VornSuiteCommandEnvelope>
VornSuiteCommandBus::consumePendingCommand(VornSuiteApp app, Clock::time_point now, double maxAgeSeconds) const
{
    return readPending(app, now, maxAgeSeconds, true);
}

// Observing starts before the first read, so a command that arrives in between is not missed.
// `now` serves that first read alone; later notifications take the current time. The handler may
// run before this method returns, when the caller has no token yet.
VornSuiteCommandBus::Token VornSuiteCommandBus::startListening(VornSuiteApp app, Handler handler, Clock::time_point now)
{
    const double maxAge = std::chrono::duration<double>(pendingCommandMaxAge).count();
    const auto token = remember(VornSuiteSessionBus::shared()->observe(
        notificationName(app), [this, app, handler, maxAge](const std::string &) {
            // The notification carries nothing; the file is what counts, so repeats find nothing.
            if (const auto envelope = consumePendingCommand(app, Clock::now(), maxAge)) {
                handler(*envelope);
            }
        }));
    if (const auto envelope = consumePendingCommand(app, now, maxAge)) {
        handler(*envelope);
    }
    return token;
}

// Forgetting the token first keeps the destructor from removing the same observer again. The lock
// is released before the session bus is called.
void VornSuiteCommandBus::stopListening(Token token)
{
    {
        std::lock_guard guard(tokensLock_);
        tokens_.erase(token);
    }
    VornSuiteSessionBus::shared()->removeObserver(token);
}

VornSuiteCommandBus::Token VornSuiteCommandBus::observeDataChanged(VornSuiteApp app, std::function<void()> handler)
{
    // The token joins the same set as the command listeners, so stopListening ends this observer
    // too.
    return remember(VornSuiteSessionBus::shared()->observe(dataChangedNotificationName(app),
                                                           [handler](const std::string &) { handler(); }));
}

// True means the command was handed on, not that the target carried it out.
bool VornSuiteCommandBus::send(VornSuiteCommandKind kind, VornSuiteApp from, VornSuiteApp to,
                               std::optional<std::int32_t> targetPID, std::optional<std::string> targetName,
                               std::optional<std::string> payload, bool launchIfNeeded, bool bringToFront)
{
    // Process 1 is init, and zero or negative numbers don't name a single process, so 2 is the
    // lowest target accepted.
    if (targetPID && *targetPID < 2) {
        return false;
    }
    const auto envelope =
        VornSuiteCommandEnvelope::make(kind, from, to, targetPID, std::move(targetName), std::move(payload));
    const auto style = executionStyle(kind);
    if (style == VornSuiteCommandExecutionStyle::headlessFeature) {
        // Both conditions are tested before posting because the background run has nobody to
        // report to; without them a run that can't start would hide the fallback below.
        if (VornSuiteCLIBridge::invocation(envelope) && VornSuiteCatalog::cliExecutable(to)) {
            // A quit stops the run; the sender asked for no answer.
            return !VornExecutor::shared()
                        .post([envelope](std::stop_token stop) {
                            (void)VornSuiteCLIBridge::runCLI(envelope, {}, sendTimeoutSeconds, std::move(stop));
                        })
                        .wasDropped();
        }
        // The running test comes first, so no file is written for a target that isn't there to
        // take it.
        return VornSuiteCatalog::isRunning(to) && enqueue(envelope); // never launched for a headless kind
    }
    // Asking for the front has an effect for kinds that open a window; for others the flag is
    // dropped.
    const bool bringForward = bringToFront && style == VornSuiteCommandExecutionStyle::openUI;
    if (VornSuiteCatalog::isRunning(to)) {
        if (!enqueue(envelope)) {
            return false;
        }
        // The command is already written and announced here, so the outcome of raising the window
        // does not change the answer.
        if (bringForward) {
            VornSuiteCatalog::launch(to);
        }
        return true;
    }
    // The file is written before the launch so that the new program finds it when it starts
    // listening, if that happens within the age limit. It is not announced, as the target isn't
    // running yet.
    if (!launchIfNeeded || !VornSuiteCatalog::isInstalled(to) || !writeCommandFile(envelope)) {
        return false;
    }
    const auto entry = VornSuiteCatalog::installedDesktopEntry(to);
    return entry && VornSuiteSessionBus::shared()->launchDesktopEntry(*entry, bringForward);
}

// Makes the same choices as `send`, but runs the command line on the calling thread and describes
// the outcome, including which transport was used.
VornSuiteCommandResult VornSuiteCommandBus::execute(VornSuiteCommandKind kind, VornSuiteApp from, VornSuiteApp to,
                                                    std::optional<std::int32_t> targetPID,
                                                    std::optional<std::string> targetName,
                                                    std::optional<std::string> payload, bool launchIfNeeded,
                                                    bool bringToFront, const std::vector<fs::path> &extraCLISearchDirectories,
                                                    double timeoutSeconds)
{
    using Transport = VornSuiteCommandTransport;
    if (targetPID && *targetPID < 2) {
        return {.succeeded = false,
                .exitCode = 2,
                .stderr = "Invalid target PID.",
                .transport = Transport::unavailable(),
                .summary = vornText("Invalid target process ID.", "Geçersiz hedef süreç kimliği.")};
    }
    const auto envelope =
        VornSuiteCommandEnvelope::make(kind, from, to, targetPID, std::move(targetName), std::move(payload));
    const std::string kindName(rawValue(kind));
    const std::string program(rawValue(to));
    const auto style = executionStyle(kind);
    if (style == VornSuiteCommandExecutionStyle::headlessFeature) {
        // An empty result means that no run took place, and the file route is tried next. A run
        // that failed still gives a result and is returned as it is, so the command is not sent a
        // second time.
        if (auto result = VornSuiteCLIBridge::runCLI(envelope, extraCLISearchDirectories, timeoutSeconds)) {
            return *result;
        }
        if (!VornSuiteCatalog::isRunning(to)) {
            // 127 is the shell's code for a command that was not found, the same one runRawCLI
            // uses without an executable.
            return {.succeeded = false,
                    .exitCode = 127,
                    .stderr = program + " CLI is unavailable and " + program + " is not running.",
                    .transport = Transport::unavailable(),
                    .summary = vornText(program + " CLI not found and app is not running in background.",
                                        program + " CLI bulunamadı ve arka planda çalışmıyor.")};
        }
        if (!enqueue(envelope)) {
            return {.succeeded = false,
                    .exitCode = 1,
                    .stderr = "Failed to enqueue silent IPC command.",
                    .transport = Transport::liveDaemonSilentIPC(),
                    .summary = vornText("Failed to send command to " + program + ".",
                                        program + " uygulamasına komut gönderilemedi.")};
        }
        // Success and exit code 0 here mean the command was written and announced; no answer from
        // the target is awaited.
        return {.succeeded = true,
                .exitCode = 0,
                .transport = Transport::liveDaemonSilentIPC(),
                .summary = vornText("Sent " + kindName + " silently to running " + program + ".",
                                    program + " arka plan işlemine sessizce iletildi.")};
    }
    const bool bringForward = bringToFront && style == VornSuiteCommandExecutionStyle::openUI;
    auto dispatched = [&](Transport transport) {
        return VornSuiteCommandResult{
            .succeeded = true,
            .exitCode = 0,
            .transport = std::move(transport),
            .summary = vornText("Dispatched " + kindName + " to " + program + ".", program + " uygulamasına iletildi.")};
    };
    // A running target whose file can't be written goes to the failure result below; it is not
    // launched again.
    if (VornSuiteCatalog::isRunning(to)) {
        if (enqueue(envelope)) {
            if (bringForward) {
                VornSuiteCatalog::launch(to);
            }
            return dispatched(Transport::liveDaemonSilentIPC());
        }
    } else if (launchIfNeeded && VornSuiteCatalog::isInstalled(to) && writeCommandFile(envelope)) {
        const auto entry = VornSuiteCatalog::installedDesktopEntry(to);
        if (entry && VornSuiteSessionBus::shared()->launchDesktopEntry(*entry, bringForward)) {
            return dispatched(Transport::guiLaunch());
        }
    }
    return {.succeeded = false,
            .exitCode = 1,
            .stderr = program + " is not installed or unavailable.",
            .transport = Transport::unavailable(),
            .summary = vornText(program + " is not installed.", program + " kurulu değil.")};
}

} // namespace vorn
