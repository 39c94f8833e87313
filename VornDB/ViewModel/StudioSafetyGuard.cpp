/*
 * Holds at most one risky action and settles it by confirmation, cancellation or replacement. Each
 * path swaps held_ first, then emits heldChanged, and only then runs the action's own callback, so
 * a callback that reads or raises the guard meets the new state. An action leaves through proceed
 * or through dropped, not through both.
 */
#include "VornDB/ViewModel/StudioSafetyGuard.h"

#include "VornDB/ViewModel/StudioWorker.h"

#include <utility>

namespace vorndb {

StudioSafetyGuard::StudioSafetyGuard(StudioContext &context, QObject *parent) : QObject(parent), context_(context)
{
}

namespace {

void drop(std::optional<StudioSafetyGuard::HeldAction> &action)
{
    if (action && action->dropped) {
        action->dropped();
    }
}

} // namespace

void StudioSafetyGuard::raise(HeldAction action)
{
    std::optional<HeldAction> replaced = std::exchange(held_, std::move(action));
    emit heldChanged();
    drop(replaced);
}

void StudioSafetyGuard::cancel()
{
    std::optional<HeldAction> cancelled = std::exchange(held_, std::nullopt);
    emit heldChanged();
    drop(cancelled);
}

void StudioSafetyGuard::confirm(Done done)
{
    if (!held_) {
        return callDone(done);
    }
    // Taken out first: the continuation may raise the guard again.
    std::optional<HeldAction> action = std::exchange(held_, std::nullopt);
    emit heldChanged();

    // The rating belongs to the connection it was made for.
    if (context_.activeConnectionID() != action->profileID) {
        context_.showToast(context_.t("The held statement was rated for another connection; run it again.",
                                      "Bekletilen ifade başka bir bağlantı için değerlendirildi; yeniden çalıştırın."),
                           true);
        drop(action);
        return callDone(done);
    }
    if (!action->proceed) {
        drop(action);
        return callDone(done);
    }
    // done travels on with the continuation, which calls it when finished; the earlier exits run
    // no continuation and so call it themselves.
    action->proceed(std::move(done));
}

} // namespace vorndb
