/*
 * Shows the models as a list that can be searched and narrowed by category, from rows the caller
 * has already filtered. Typing or clicking a chip only stores the choice in the shared UI state
 * and emits changed; the list keeps its rows until render is called with new ones. A picked row is
 * passed on as rowPicked, and the selected model comes back as an argument of render, so the
 * section itself never decides what is selected.
 */
#include "VornKit/UI/AI/VornAIAllModelsSection.h"

#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/UI/AI/VornAICardShapeButton.h"
#include "VornKit/UI/AI/VornAIModelListView.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn {

using namespace aicard;
using Roles = VornGlassRoles;

VornAIAllModelsSection::VornAIAllModelsSection(VornAIUnifiedSettingsUIState &uiState, const QColor &accent,
                                               aicard::Texts texts, QWidget *parent)
    : VornAIDisclosureSection("aiCardAllModelsHeader", &VornAIUnifiedSettingsUIState::showAllModels, uiState, parent),
      accent_(accent), texts_(std::move(texts))
{
    setObjectName("aiCardAllModels");
    auto *content = boxOn<QVBoxLayout>(body(), Metrics::spacingL);

    auto *searchRow = new QWidget(body());
    auto *searchLayout = boxOn<QHBoxLayout>(searchRow, Metrics::spacingS);
    searchLayout->addWidget(
        symbolLabel("magnifyingglass", Roles::fieldSymbolSide, VornGlassTokens::textMuted(), searchRow));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName("aiCardModelSearch");
    vornGlassInputField(*search_, Metrics::radiusLarge + 1);
    searchLayout->addWidget(search_, 1);
    auto *clear = new VornAICardShapeButton(-1, searchRow);
    clear->setObjectName("aiCardSearchClear");
    auto *clearRow = boxOn<QHBoxLayout>(clear, 0);
    clearRow->setContentsMargins(Metrics::spacing2xs, Metrics::spacing2xs, Metrics::spacing2xs, Metrics::spacing2xs);
    clearRow->addWidget(symbolLabel("xmark.circle.fill", Roles::fieldSymbolSide, VornGlassTokens::textMuted(), clear));
    searchClear_ = clear;
    searchLayout->addWidget(clear);
    content->addWidget(searchRow);
    // textChanged, unlike textEdited, also fires when the clear button empties the field. The
    // query is stored before changed is emitted, so a listener that filters at once sees the new
    // one.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        uiState_.searchQuery = text.toStdString();
        emit changed();
    });
    // Emptying the field is enough: textChanged then resets the stored query and reports the
    // change.
    connect(clear, &QAbstractButton::clicked, this, [this] { search_->clear(); });

    auto *chips = new QWidget(body());
    auto *flow = new VornFlowLayout(Metrics::spacingS, Metrics::spacingS, chips);
    flow->setContentsMargins(QMargins());
    // Chips and categories are paired by index here and again in render, so the category list
    // needs at least as many entries as filterChips_ and must keep its order between calls.
    for (std::size_t i = 0; i < filterChips_.size(); ++i) {
        const VornAIModelFilterCategory category = allVornAIModelFilterCategories()[i];
        auto *chip = new VornAICardShapeButton(-1, chips);
        chip->setObjectName(QString("aiCardFilter_") + QString::fromUtf8(rawValue(category).data()));
        auto *chipRow = boxOn<QHBoxLayout>(chip, 0);
        chipRow->setContentsMargins(Metrics::spacingL, Metrics::spacingXs, Metrics::spacingL, Metrics::spacingXs);
        auto *label = textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textPrimary(), chip);
        // render finds the label again by this name, so the two strings must stay the same.
        label->setObjectName("title");
        chipRow->addWidget(label);
        flow->addWidget(chip);
        filterChips_[i] = chip;
        // The category is captured by value because the loop variable is gone by the time of a
        // click. The chip does not mark itself; its look follows from the stored category at the
        // next render.
        connect(chip, &QAbstractButton::clicked, this, [this, category] {
            uiState_.selectedCategory = category;
            emit changed();
        });
    }
    content->addWidget(chips);

    modelList_ = new VornAIModelListView(accent_, body());
    modelList_->setObjectName("aiCardModelList");
    connect(modelList_, &VornAIModelListView::rowPicked, this,
            [this](const VornUnifiedModelRowItem &row) { emit rowPicked(row); });
    content->addWidget(modelList_);
    // Takes the list's place when there are no rows; render shows one of the two and hides the
    // other.
    noModels_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textMuted(), body());
    noModels_->setObjectName("aiCardNoModels");
    noModels_->setContentsMargins(0, Metrics::spacingXl, 0, Metrics::spacingXl);
    content->addWidget(noModels_);
}

// The total goes only into the header: with 120 models and a search that leaves 3, the header
// still says 120 while the list shows 3. The model argument serves only to mark the selected row.
void VornAIAllModelsSection::render(std::size_t allRowCount, const std::vector<VornUnifiedModelRowItem> &filteredRows,
                                    const std::string &model)
{
    const auto &t = texts_.t;
    const QString count = QString::number(allRowCount);
    renderHeader(t("Browse & search all models (", "Tüm modelleri gör ve ara (") + count + t(" models)", " model)"));
    search_->setPlaceholderText(
        t("Search models (ChatGPT, Claude, Gemini, free…)", "Model ara (ChatGPT, Claude, Gemini, ücretsiz…)"));
    // With an empty field there is nothing to clear, so the button is hidden.
    searchClear_->setVisible(!search_->text().isEmpty());
    searchClear_->setToolTip(t("Clear", "Temizle"));
    // The button shows only a symbol, so screen readers need the name from here.
    searchClear_->setAccessibleName(searchClear_->toolTip());
    for (std::size_t i = 0; i < filterChips_.size(); ++i) {
        const VornAIModelFilterCategory category = allVornAIModelFilterCategories()[i];
        // Each chip is compared with the stored category on every render, so choosing one also
        // takes the mark off the chip chosen before.
        const bool selected = category == uiState_.selectedCategory;
        VornAICardShapeButton *chip = filterChips_[i];
        auto *label = chip->findChild<QLabel *>("title");
        setTextIfChanged(label, qs(title(category, texts_.language())));
        label->setFont(vornFont(VornTextStyle::caption, selected ? QFont::DemiBold : QFont::Medium));
        // The selected chip is filled with the accent colour, so its text turns to black at about
        // 90 percent opacity (230 of 255) instead of the usual text colour.
        setColor(label, selected ? QColor(0, 0, 0, 230) : VornGlassTokens::textPrimary());
        chip->setLook(selected ? accent_ : VornGlassTokens::surface2(),
                      selected ? QColor(Qt::transparent) : VornGlassTokens::borderSubtle());
        chip->setAccessibleName(label->text());
        chip->setChecked(selected);
    }
    // The test holds model by reference, so it is valid only during this call and must not be kept
    // for later.
    modelList_->listModel().setRows(
        filteredRows,
        [&model](const VornUnifiedModelRowItem &row) { return VornAIModelSelection::isRowSelected(row, model); },
        texts_.language());
    modelList_->setVisible(!filteredRows.empty());
    noModels_->setVisible(filteredRows.empty());
    setTextIfChanged(noModels_, t("No models match this filter.", "Bu filtreyle eşleşen model bulunamadı."));
}

} // namespace vorn
