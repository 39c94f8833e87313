/*
 * Registers one observer with the store and passes each change on as a signal; unregistering in
 * the destructor keeps the store from calling a destroyed adapter.
 */
#include "VornKit/UI/AI/VornAIModelCatalogStoreSignals.h"

#include <QPointer>

namespace vorn {

VornAIModelCatalogStoreSignals::VornAIModelCatalogStoreSignals(VornAIModelCatalogStore &store, QObject *parent)
    : QObject(parent), store_(store)
{
    token_ = store_.addObserver([this](VornAIModelCatalogStore::Change change) { emit changed(change); });
}

VornAIModelCatalogStoreSignals::~VornAIModelCatalogStoreSignals()
{
    store_.removeObserver(token_);
}

} // namespace vorn
