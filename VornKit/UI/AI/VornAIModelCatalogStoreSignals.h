#pragma once

#include "VornKit/AI/VornAIModelCatalogStore.h"

#include <QObject>

namespace vorn {

// The catalog store's observer callbacks as a Qt signal, for views that connect rather than observe. The
// store must outlive the adapter; the adapter stops observing when it goes.
class VornAIModelCatalogStoreSignals : public QObject {
    Q_OBJECT

public:
    explicit VornAIModelCatalogStoreSignals(VornAIModelCatalogStore &store, QObject *parent = nullptr);
    ~VornAIModelCatalogStoreSignals() override;

    VornAIModelCatalogStore &store() const { return store_; }

signals:
    void changed(vorn::VornAIModelCatalogStore::Change change);

private:
    VornAIModelCatalogStore &store_;
    VornAIModelCatalogStore::ObserverToken token_ = 0;
};

} // namespace vorn
