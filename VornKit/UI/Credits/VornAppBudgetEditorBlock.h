#pragma once

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace vorn {

class VornBudgetEditorUIState;
class VornCreditsStoreAdapter;
class VornGlassButton;
class VornLanguageAwareUIState;
class VornPrimaryButton;

namespace credits {
class DisclosureButton;
}

// The running program's daily and monthly caps, folded away until opened: typed, checked before
// anything is sent, then saved to or removed from the account service through the store.
class VornAppBudgetEditorBlock : public QWidget {
    Q_OBJECT
public:
    VornAppBudgetEditorBlock(VornCreditsAccountStore &store, std::optional<VornLanguage> language,
                             QWidget *parent = nullptr);
    ~VornAppBudgetEditorBlock() override;

    void setLanguage(std::optional<VornLanguage> language);
    const VornBudgetEditorUIState &uiState() const { return *uiState_; }

private:
    QString t(std::string_view en, std::string_view tr) const;
    QWidget *capField(QLineEdit *&field, QLabel *&title, const char *objectName, QWidget *parent);
    void toggle();
    void saveCaps();
    void clearCaps();
    void refresh();

    VornCreditsAccountStore &store_;
    std::optional<VornLanguage> language_;
    VornCreditsStoreAdapter *adapter_;
    VornLanguageAwareUIState *languageState_;
    VornBudgetEditorUIState *uiState_;
    credits::DisclosureButton *disclosure_;
    QWidget *panel_;
    QLabel *dailyTitle_;
    QLineEdit *daily_;
    QLabel *monthlyTitle_;
    QLineEdit *monthly_;
    QLabel *message_;
    VornPrimaryButton *save_;
    VornGlassButton *clear_;
};

} // namespace vorn
