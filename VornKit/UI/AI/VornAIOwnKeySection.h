#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/UI/AI/VornAIDisclosureSection.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/AI/VornBinding.h"

#include <array>

class QLabel;
class QLineEdit;

namespace vorn {

class VornAICardShapeButton;
class VornGlassButton;
class VornPrimaryButton;
class VornSymbolLabel;

// The AI card's choice of back end (credits, an own key, local Ollama) and the own key's field, under a
// disclosure header.
class VornAIOwnKeySection : public VornAIDisclosureSection {
    Q_OBJECT

public:
    using Actions = VornAIUnifiedSettingsCard::Actions;

    // `config` and `creditsStore` must outlive the section.
    VornAIOwnKeySection(VornBinding<VornAIConfig> &config, VornCreditsAccountStore &creditsStore, Actions actions,
                        VornAIUnifiedSettingsUIState &uiState, const QColor &accent, aicard::Texts texts,
                        QWidget *parent);

    void setHasSavedAPIKey(bool saved) { hasSavedAPIKey_ = saved; }
    void render();

signals:
    void providerPicked(VornAIProvider provider);

private:
    struct ProviderTile {
        VornAICardShapeButton *button = nullptr;
        VornSymbolLabel *icon = nullptr;
        VornSymbolLabel *check = nullptr;
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr;
    };

    QWidget *buildProviderTiles(QWidget *parent);
    QWidget *buildKeyBlock(QWidget *parent);
    QWidget *buildCreditsNotice(QWidget *parent);
    // The account portal's host, or plain words where there is none to name.
    QString creditsTileSubtitle() const;
    void renderKeyBlock();
    void saveKey();
    void clearKey();

    VornBinding<VornAIConfig> &config_;
    VornCreditsAccountStore &creditsStore_;
    Actions actions_;
    QColor accent_;
    aicard::Texts texts_;
    bool hasSavedAPIKey_ = false;

    QLabel *intro_ = nullptr;
    VornGlassButton *connectVornMind_ = nullptr;
    std::array<ProviderTile, 3> providerTiles_{};
    QWidget *keyBlock_ = nullptr;
    QLabel *keyHeader_ = nullptr;
    QLabel *keySaved_ = nullptr;
    QLineEdit *keyField_ = nullptr;
    VornPrimaryButton *saveKey_ = nullptr;
    VornGlassButton *clearKey_ = nullptr;
    QLabel *keyFeedback_ = nullptr;
    QWidget *creditsNotice_ = nullptr;
    VornSymbolLabel *creditsNoticeIcon_ = nullptr;
    QLabel *creditsNoticeText_ = nullptr;
};

} // namespace vorn
