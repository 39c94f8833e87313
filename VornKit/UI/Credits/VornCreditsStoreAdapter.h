#pragma once

#include "VornKit/Credits/VornCreditsAccountStore.h"

#include <QObject>

#include <cstdint>

namespace vorn {

// The credits store's observer list as Qt signals. `fieldChanged` comes for each changed field as the
// store reports it; `changed` comes once after a burst (a refresh changes several fields in one go),
// so a view that re-reads everything redraws once. The observer goes with the adapter.
class VornCreditsStoreAdapter : public QObject {
    Q_OBJECT
public:
    explicit VornCreditsStoreAdapter(VornCreditsAccountStore &store, QObject *parent = nullptr);
    ~VornCreditsStoreAdapter() override;
    VornCreditsStoreAdapter(const VornCreditsStoreAdapter &) = delete;
    VornCreditsStoreAdapter &operator=(const VornCreditsStoreAdapter &) = delete;

    VornCreditsAccountStore &store() const { return store_; }

signals:
    void fieldChanged(vorn::VornCreditsAccountStore::Field field);
    void changed();

private:
    VornCreditsAccountStore &store_;
    std::uint64_t token_;
    bool changePending_ = false;
};

} // namespace vorn
