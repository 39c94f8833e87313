#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/UI/AI/VornAIDisclosureSection.h"
#include "VornKit/UI/AI/VornBinding.h"

class QLabel;
class QLineEdit;

namespace vorn {

class VornGlassButton;

// The AI card's catalog update and the hand overrides of endpoint and model, under a disclosure header.
class VornAIAdvancedSection : public VornAIDisclosureSection {
    Q_OBJECT

public:
    // `config` and `catalogStore` must outlive the section.
    VornAIAdvancedSection(VornBinding<VornAIConfig> &config, VornAIModelCatalogStore &catalogStore,
                          VornAIUnifiedSettingsUIState &uiState, aicard::Texts texts, QWidget *parent);

    void render(std::size_t allRowCount);

private:
    QWidget *buildManualFields(QWidget *parent);

    VornBinding<VornAIConfig> &config_;
    VornAIModelCatalogStore &catalogStore_;
    aicard::Texts texts_;
    QLabel *catalogSummary_ = nullptr;
    VornGlassButton *updateCatalog_ = nullptr;
    QLabel *manualHeading_ = nullptr;
    QLabel *endpointLabel_ = nullptr;
    QLineEdit *endpoint_ = nullptr;
    QLabel *modelLabel_ = nullptr;
    QLineEdit *modelID_ = nullptr;
    QLabel *endpointWarning_ = nullptr;
};

} // namespace vorn
