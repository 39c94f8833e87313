#pragma once

#include "VornKit/Credits/VornAppBudgetStatus.h"
#include "VornKit/Credits/VornBudgetWarning.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vorn {

class VornCapsuleLabel;
class VornCompactProgressBar;
class VornCreditsStoreAdapter;
class VornLanguageAwareUIState;

// How much the running program spent today and this month against its caps, a badge when a cap is
// reached or near, and the service's warnings. It shows the store's current program and follows it.
class VornAppBudgetSummaryBlock : public QWidget {
    Q_OBJECT
public:
    VornAppBudgetSummaryBlock(VornCreditsAccountStore &store, std::optional<VornLanguage> language,
                              QWidget *parent = nullptr);
    ~VornAppBudgetSummaryBlock() override;

    void setLanguage(std::optional<VornLanguage> language);

private:
    struct UsageLine {
        QWidget *box;
        QLabel *name;
        QLabel *amount;
        VornCompactProgressBar *bar;
    };

    QString t(std::string_view en, std::string_view tr) const;
    VornLanguage language() const;
    UsageLine makeUsageLine(const char *objectName);
    void refresh();
    void showUsage(UsageLine &line, std::optional<double> cap, double spent, std::optional<double> ratio);
    void rebuildWarnings(const std::vector<VornBudgetWarning> &warnings);

    VornCreditsAccountStore &store_;
    std::optional<VornLanguage> language_;
    VornCreditsStoreAdapter *adapter_;
    VornLanguageAwareUIState *languageState_;
    QLabel *title_;
    VornCapsuleLabel *badge_;
    UsageLine today_;
    UsageLine month_;
    QLabel *noBudget_;
    QWidget *warnings_;
    QVBoxLayout *warningRows_;
    std::vector<std::string> shownWarnings_;
};

} // namespace vorn
