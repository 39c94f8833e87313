/*
 * Declares a section that is given ready-filtered rows and reports picks by signal, while the
 * search text and category go through the shared UI state.
 */
#pragma once

#include "VornKit/AI/VornUnifiedCatalogBuilder.h"
#include "VornKit/UI/AI/VornAIDisclosureSection.h"

#include <array>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace vorn {

class VornAICardShapeButton;
class VornAIModelListView;

// The AI card's list of every model, with its search and category chips, under a disclosure header.
class VornAIAllModelsSection : public VornAIDisclosureSection {
    Q_OBJECT

public:
    VornAIAllModelsSection(VornAIUnifiedSettingsUIState &uiState, const QColor &accent, aicard::Texts texts,
                           QWidget *parent);

    void render(std::size_t allRowCount, const std::vector<VornUnifiedModelRowItem> &filteredRows,
                const std::string &model);
    // The list belongs to the section's widget tree, so callers must not delete it.
    VornAIModelListView *modelList() const { return modelList_; }

signals:
    void rowPicked(const VornUnifiedModelRowItem &row);

private:
    QColor accent_;
    aicard::Texts texts_;
    QLineEdit *search_ = nullptr;
    QAbstractButton *searchClear_ = nullptr;
    // Indexed in the order of allVornAIModelFilterCategories(); a category beyond the seventh gets
    // no chip unless this size grows.
    std::array<VornAICardShapeButton *, 7> filterChips_{};
    VornAIModelListView *modelList_ = nullptr;
    QLabel *noModels_ = nullptr;
};

} // namespace vorn
