#pragma once

#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QAbstractButton;
class QLabel;

namespace vorndb {

class RedisBrowserUIState;
class StudioContext;

// The new-key sheet's content: its fields write into the browser's state; Create and Cancel are the only
// ways on, and neither is a default button, so Return in the name field does nothing.
class RedisNewKeySheet : public vorn::VornGroundBackground {
public:
    RedisNewKeySheet(const StudioContext &context, RedisBrowserUIState &state, std::function<void(bool)> create,
                     QWidget *parent);

    // While a write is under way nothing more is sent.
    void setBusy(bool busy);
    // The key of that name and its type, or none once the name changed.
    void showConflict(const std::optional<std::pair<std::string, std::string>> &existing);

private:
    const StudioContext &context_;
    QLabel *conflict_ = nullptr;
    QAbstractButton *replace_ = nullptr;
    QAbstractButton *create_ = nullptr;
};

} // namespace vorndb
