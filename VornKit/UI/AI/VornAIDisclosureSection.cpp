/*
 * Builds a card with a clickable header over a body that a derived section fills. Whether it is
 * open lives in one bool of the shared UI state, picked by a pointer to member, so the same code
 * serves different sections. A click flips that bool and emits changed(); the chevron, colours and
 * body follow when renderHeader() runs next.
 */
#include "VornKit/UI/AI/VornAIDisclosureSection.h"

#include "VornKit/UI/AI/VornAICardShapeButton.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorn {

using namespace aicard;

// The body starts empty and isn't hidden here, so renderHeader() has to run before the visible
// state matches the flag.
VornAIDisclosureSection::VornAIDisclosureSection(const char *headerName, bool VornAIUnifiedSettingsUIState::*flag,
                                                 VornAIUnifiedSettingsUIState &uiState, QWidget *parent)
    : VornGlassCard(disclosurePadding, cardRadius, nullptr, parent), uiState_(uiState), flag_(flag)
{
    auto *frame = new QWidget;
    auto *column = boxOn<QVBoxLayout>(frame, Metrics::spacingNone);
    auto *header = new VornAICardShapeButton(Metrics::radiusLarge, frame);
    header->setObjectName(headerName);
    auto *row = boxOn<QHBoxLayout>(header, Metrics::spacingS + 1);
    auto *chevron =
        symbolLabel("chevron.right", VornGlassRoles::disclosureSymbolSide, VornGlassTokens::textSecondary(), header);
    chevron->setObjectName("chevron");
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto *title =
        textLabel(vornFont(VornTextStyle::callout, QFont::DemiBold), VornGlassTokens::textSecondary(), header);
    title->setObjectName("title");
    row->addWidget(title, 1, Qt::AlignVCenter);
    connect(header, &QAbstractButton::clicked, this, [this] {
        // The flag is reached through the pointer to member, so this writes to the shared state,
        // not to a copy.
        uiState_.*flag_ = !(uiState_.*flag_);
        emit changed();
    });
    header_ = header;
    column->addWidget(header_);
    body_ = new QWidget(frame);
    column->addWidget(body_);
    setContent(frame);
}

void VornAIDisclosureSection::renderHeader(const QString &title)
{
    const bool expanded = uiState_.*flag_;
    // The label and the chevron are found by the object names given in the constructor. Renaming
    // one there without changing it here would leave a null pointer.
    auto *titleLabel = header_->findChild<QLabel *>("title");
    setTextIfChanged(titleLabel, title);
    setColor(titleLabel, expanded ? VornGlassTokens::textPrimary() : VornGlassTokens::textSecondary());
    header_->findChild<VornSymbolLabel *>("chevron")->setSymbol(expanded ? "chevron.down" : "chevron.right",
                                                                VornGlassTokens::textSecondary());
    header_->setAccessibleName(title);
    body_->setVisible(expanded);
    // The frame's gap shows only with the content.
    if (auto *layout = qobject_cast<QVBoxLayout *>(header_->parentWidget()->layout())) {
        // The column has two items, so its spacing is the gap between header and body; at zero, a
        // closed card is no taller than its header and padding.
        layout->setSpacing(expanded ? Metrics::spacingXl : Metrics::spacingNone);
    }
}

} // namespace vorn
