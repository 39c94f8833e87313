#pragma once

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace vorn {

class VornActivitySpinner;
class VornCapsuleLabel;
class VornCreditsAuthUIState;
class VornCreditsStoreAdapter;
class VornGlassButton;
class VornLanguageAwareUIState;
class VornPrimaryButton;

namespace credits {
class DisclosureButton;
}

// The three ways to connect the credits account (browser, device code, pasted connection code), or,
// when signed in, the same behind "Switch Account". It owns no account state: it shows the store's
// and calls the store's actions. Addresses the service sends reach the browser only through the
// store's opener; one it would refuse gets no button. Without a language it follows the program's.
class VornCreditsAuthBlock : public QWidget {
    Q_OBJECT
public:
    VornCreditsAuthBlock(VornCreditsAccountStore &store, QColor accent, std::optional<VornLanguage> language,
                         QWidget *parent = nullptr);
    ~VornCreditsAuthBlock() override;

    void setLanguage(std::optional<VornLanguage> language);
    const VornCreditsAuthUIState &uiState() const { return *uiState_; }

private:
    QString t(std::string_view en, std::string_view tr) const;
    void refresh();
    void relabel();
    void copyCode();
    void saveToken();
    std::optional<std::string> deviceURL() const;

    VornCreditsAccountStore &store_;
    QColor accent_;
    std::optional<VornLanguage> language_;
    VornCreditsStoreAdapter *adapter_;
    VornLanguageAwareUIState *languageState_;
    VornCreditsAuthUIState *uiState_;

    credits::DisclosureButton *switchAccount_;
    QWidget *controls_;
    VornPrimaryButton *browserSignIn_;
    QWidget *waitingRow_;
    VornActivitySpinner *waitingSpinner_;
    QLabel *waitingText_;
    VornGlassButton *openBrowser_;
    VornGlassButton *cancel_;
    QWidget *deviceRow_;
    VornCapsuleLabel *deviceCode_;
    VornGlassButton *copy_;
    VornGlassButton *openDevice_;
    credits::DisclosureButton *otherOptions_;
    QWidget *options_;
    VornGlassButton *deviceSignIn_;
    VornGlassButton *connectionCode_;
    QWidget *tokenRow_;
    QLineEdit *tokenField_;
    VornPrimaryButton *saveToken_;
};

} // namespace vorn
