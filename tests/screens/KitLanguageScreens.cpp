// The kit's language controls: the compact menu button in English and in Turkish.
#include "ScreenRegistry.h"

#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Language/VornLanguageMenuButton.h"

#include <QHBoxLayout>

namespace {

using namespace vorn;

// Lays the English and the Turkish menu button side by side on one ground for a single screen. The
// ground takes the focus so that neither button is drawn focused, the language callbacks do
// nothing, and the stretch at the end keeps both buttons to the left.
std::unique_ptr<QWidget> languageButtons()
{
    auto root = std::make_unique<VornGroundBackground>(VornProductPalette::deepIndigo);
    root->setFocusPolicy(Qt::StrongFocus);
    root->setFocus();
    auto *row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);
    for (const VornLanguage language : {VornLanguage::en, VornLanguage::tr}) {
        auto *button = new VornLanguageMenuButton(
            language, [](VornLanguage) {}, root.get());
        row->addWidget(button);
    }
    row->addStretch();
    return root;
}

const screens::ScreenRegistrar registrar{{
    {"kit-language-button", {360, 96}, languageButtons},
}};

} // namespace
