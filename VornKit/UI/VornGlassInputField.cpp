/*
 * Gives a line edit owned by the caller its glass look through its font, palette and style sheet.
 * The token colours are read once per call and nothing is kept, so a later change of tokens shows
 * only after another call.
 */
#include "VornKit/UI/VornGlassInputField.h"

#include "VornKit/UI/VornGlassTokens.h"
#include "VornKit/UI/VornTextStyle.h"

#include <QLineEdit>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

QString rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Rounds to whole pixels and stops at zero, so a padding of 0.4 less the 1 px border gives "0px",
// not "-1px".
QString pixels(double value)
{
    return QString::number(std::max(0L, std::lround(value))) + QStringLiteral("px");
}

} // namespace

void vornGlassInputField(QLineEdit &field, double cornerRadius, double horizontalPadding, double verticalPadding)
{
    field.setFrame(false);
    field.setFont(vornSystemFont(12.5));
    // The style sheet below names no placeholder colour, so the palette carries it.
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, VornGlassTokens::textPrimary());
    palette.setColor(QPalette::PlaceholderText, VornGlassTokens::textMuted());
    field.setPalette(palette);
    // The border lies inside the padding, as an overlay does not push the text inwards.
    field.setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: %3; "
                                       "padding: %4 %5; color: %6; }")
                            .arg(rgba(VornGlassTokens::surface2()), rgba(VornGlassTokens::borderSubtle()),
                                 pixels(cornerRadius), pixels(verticalPadding - 1), pixels(horizontalPadding - 1),
                                 rgba(VornGlassTokens::textPrimary())));
}

} // namespace vorn
