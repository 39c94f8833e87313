#include "VornDB/ViewModel/StudioSafetyGuard.h"

#include "VornDB/ViewModel/StudioWorker.h"

namespace vorndb {

StudioSafetyGuard::StudioSafetyGuard(StudioContext &context, QObject *parent) : QObject(parent), context_(context)
{
}

void StudioSafetyGuard::raise(HeldAction action)
{
    held_ = std::move(action);
    emit heldChanged();
}

void StudioSafetyGuard::cancel()
{
    held_.reset();
    emit heldChanged();
}

void StudioSafetyGuard::confirm(Done done)
{
    if (!held_) {
        return callDone(done);
    }
    // Taken out first: the continuation may raise the guard again.
    const HeldAction action = std::move(*held_);
    held_.reset();
    emit heldChanged();

    // The rating belongs to the connection it was made for.
    if (context_.activeConnectionID() != action.profileID) {
        context_.showToast(context_.t("The held statement was rated for another connection; run it again.",
                                      "Bekletilen ifade başka bir bağlantı için değerlendirildi; yeniden çalıştırın."),
                           true);
        return callDone(done);
    }
    if (!action.proceed) {
        return callDone(done);
    }
    action.proceed(std::move(done));
}

} // namespace vorndb
