/*
 * Declares a glass card with four tiles and a line for the active model. Its owner passes the full
 * row list and the current configuration to render(), and a choice comes back through rowPicked.
 * The configuration arrives as a const reference, so writing the picked model to it is left to the
 * owner.
 */
#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornUnifiedCatalogBuilder.h"
#include "VornKit/UI/AI/VornAICardParts.h"
#include "VornKit/UI/Glass/VornGlassCard.h"

#include <QObject>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;

namespace vorn {

class VornAICardShapeButton;
class VornCapsuleLabel;

// The AI card's second section: the active model and up to four picks (automatic, fast, best, local).
class VornAIQuickPicksSection : public VornGlassCard {
    Q_OBJECT

public:
    VornAIQuickPicksSection(const QColor &accent, aicard::Texts texts, QWidget *parent);

    void render(const std::vector<VornUnifiedModelRowItem> &allRows, const VornAIConfig &config);

signals:
    void rowPicked(const VornUnifiedModelRowItem &row);

private:
    struct Tile {
        VornAICardShapeButton *button = nullptr;
        QLabel *title = nullptr;
        VornCapsuleLabel *badge = nullptr;
        QLabel *description = nullptr;
        QLabel *modelName = nullptr;
        // Empty means no model for this tile; a copy, so it survives the caller rebuilding its row
        // vector.
        std::optional<VornUnifiedModelRowItem> row;
    };

    QColor accent_;
    aicard::Texts texts_;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    VornCapsuleLabel *activeChip_ = nullptr;
    QGridLayout *grid_ = nullptr;
    std::array<Tile, 4> tiles_{};
};

} // namespace vorn
