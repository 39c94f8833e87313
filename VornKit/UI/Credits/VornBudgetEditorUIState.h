#pragma once

#include "VornKit/Credits/VornAppBudgetStatus.h"
#include "VornKit/UI/Credits/VornFormState.h"

#include <QString>

#include <optional>

namespace vorn {

// The cap editor's form: open or closed, the two caps as typed, and the one message it shows. The
// messages are kinds, not texts, so they follow a language change while shown.
class VornBudgetEditorUIState : public VornFormState {
    Q_OBJECT
public:
    enum class Notice { limitsUpdated, capsRemoved };

    explicit VornBudgetEditorUIState(QObject *parent = nullptr) : VornFormState(parent) {}

    bool isExpanded() const { return isExpanded_; }
    const QString &dailyLimitText() const { return dailyLimitText_; }
    const QString &monthlyLimitText() const { return monthlyLimitText_; }
    // The caps typed are not numbers the service takes.
    bool hasValidationError() const { return validationError_; }
    const std::optional<Notice> &savedNotice() const { return savedNotice_; }

    void setExpanded(bool value) { set(isExpanded_, value); }
    void setDailyLimitText(const QString &value) { set(dailyLimitText_, value); }
    void setMonthlyLimitText(const QString &value) { set(monthlyLimitText_, value); }
    void setValidationError(bool value) { set(validationError_, value); }
    void setSavedNotice(std::optional<Notice> value) { set(savedNotice_, value); }

    // The fields from a stored budget: a cap absent, zero or below shows as an empty field.
    void hydrate(const std::optional<VornAppBudgetStatus> &budget);

private:
    bool isExpanded_ = false;
    QString dailyLimitText_;
    QString monthlyLimitText_;
    bool validationError_ = false;
    std::optional<Notice> savedNotice_;
};

} // namespace vorn
