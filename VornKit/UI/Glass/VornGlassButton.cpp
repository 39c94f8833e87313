/*
 * Draws a translucent button whose colours follow an active flag and an optional tint. The setters
 * only store a value and request a repaint when it changed; paintEvent reads both, with the
 * enabled and pressed states, and lays down surface, focus and label in that order.
 */
#include "VornKit/UI/Glass/VornGlassButton.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QPainter>

namespace vorn {

VornGlassButton::VornGlassButton(const QString &text, bool isActive, QWidget *parent)
    : VornButtonBase(text, vornFont(VornTextStyle::control, QFont::Medium),
                     {.horizontalPadding = 11,
                      .verticalPadding = VornGlassMetrics::spacingS,
                      .cornerRadius = VornGlassMetrics::radiusLarge},
                     parent),
      isActive_(isActive)
{
}

void VornGlassButton::setActive(bool isActive)
{
    if (isActive_ != isActive) {
        isActive_ = isActive;
        update();
    }
}

// Passing an invalid QColor, the state of a default-constructed one, returns the active look to
// the plain glass tokens.
void VornGlassButton::setActiveTint(const QColor &tint)
{
    if (activeTint_ != tint) {
        activeTint_ = tint;
        update();
    }
}

void VornGlassButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // Set before any drawing so the surface is faded too; disabled is tested first and wins over
    // pressed.
    painter.setOpacity(!isEnabled() ? disabledOpacity : isDown() ? pressedOpacity : 1.0);
    // A tint set on an inactive button is kept but not shown until the button becomes active.
    const bool tinted = isActive_ && activeTint_.isValid();
    paintVornGlassShape(painter, rect(), shape().cornerRadius,
                        tinted      ? vornOpacity(activeTint_, VornGlassMetrics::tintStrong)
                        : isActive_ ? VornGlassTokens::surface3()
                                    : VornGlassTokens::surface2(),
                        tinted      ? activeTint_
                        : isActive_ ? VornGlassTokens::borderStrong()
                                    : VornGlassTokens::borderSubtle());
    paintFocus(painter);
    paintLabel(painter, VornGlassTokens::textPrimary());
}

} // namespace vorn
