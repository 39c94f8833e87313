/*
 * Turns the store's observer callback into two signals: fieldChanged goes out at once for each
 * report, while changed is queued, with changePending_ letting a burst share one.
 */
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"

#include <QMetaObject>

namespace vorn {

VornCreditsStoreAdapter::VornCreditsStoreAdapter(VornCreditsAccountStore &store, QObject *parent)
    : QObject(parent), store_(store)
{
    token_ = store_.addObserver([this](VornCreditsAccountStore::Field field) {
        emit fieldChanged(field);
        if (changePending_) {
            return;
        }
        changePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the signal, so a change made by a slot queues another round.
                changePending_ = false;
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

VornCreditsStoreAdapter::~VornCreditsStoreAdapter()
{
    store_.removeObserver(token_);
}

} // namespace vorn
