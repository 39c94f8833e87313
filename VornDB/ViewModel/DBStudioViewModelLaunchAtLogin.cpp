/*
 * Changes and reads whether the program starts at login, working on a worker and answering through
 * a callback. Both operations queue on one strand shared by the whole process, so a read and a
 * change do not overlap.
 */
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/ViewModel/StudioWorker.h"
#include "VornKit/Desktop/VornLaunchAtLogin.h"

#include <utility>

namespace vorndb {

namespace {

// Reads and writes of the one entry take turns, so a read never lands after a later change with an older state.
const std::shared_ptr<SerialStrand> &autostartTurns()
{
    static const auto strand = std::make_shared<SerialStrand>();
    return strand;
}

} // namespace

void DBStudioViewModel::setLaunchAtLogin(bool enabled, std::function<void(bool)> done)
{
    runOnWorker(
        this, autostartTurns(),
        [enabled] {
            const bool changed = vorn::VornLaunchAtLogin::setEnabled(enabled);
            // Read back in the same turn, so done learns the state that now holds and not the one
            // asked for.
            return std::pair(changed, vorn::VornLaunchAtLogin::isEnabled());
        },
        [this, done = std::move(done)](WorkerOutcome<std::pair<bool, bool>> outcome) {
            // A worker that threw leaves no value and counts as not changed and off, which shows
            // the error toast.
            const auto [changed, now] = outcome.value.value_or(std::pair(false, false));
            if (!changed) {
                context_->showToast(
                    context_->t("Could not change starting at login", "Oturum açılışında başlatma değiştirilemedi"),
                    true);
            }
            if (done) {
                done(now);
            }
        });
}

void DBStudioViewModel::readLaunchAtLogin(std::function<void(bool)> done)
{
    runOnWorker(
        this, autostartTurns(), [] { return vorn::VornLaunchAtLogin::isEnabled(); },
        [done = std::move(done)](WorkerOutcome<bool> outcome) {
            if (done) {
                done(outcome.value.value_or(false));
            }
        });
}

} // namespace vorndb
