/*
 * Turns the translucent glass tokens into an opaque Qt palette and installs it for the whole
 * application. Each token is blended over the ground it will appear on, the window ground, the
 * darker well or the tool tip ground, and the results fill the palette roles. vornApplyGlassStyle
 * then sets the style, the application palette and the tool tip palette, in that order.
 */
#include "VornKit/UI/Glass/VornGlassStyle.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace vorn {

namespace {

// The deep ground the translucent tokens are laid over, and the darker well of fields and lists.
const QColor ground = vornColor(0x182356);
const QColor well = vornColor(0x10173A);
const QColor tipGround = vornColor(0x0D1433);
const QColor selection = vornColor(0x3A4FA8);

// `top` (possibly translucent) laid over the opaque `base`: Qt's own drawing expects opaque roles.
QColor over(const QColor &base, const QColor &top)
{
    const float a = top.alphaF();
    const auto mix = [a](float under, float above) { return above * a + under * (1 - a); };
    return QColor::fromRgbF(mix(base.redF(), top.redF()), mix(base.greenF(), top.greenF()),
                            mix(base.blueF(), top.blueF()));
}

} // namespace

QPalette vornGlassPalette()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        palette.setColor(QPalette::Active, role, active);
        // Inactive repeats the active colour, so a window does not change its look when it loses
        // the focus.
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor text = over(ground, VornGlassTokens::textPrimary());
    // Text inside fields is blended over the well rather than the window ground, because that is
    // what lies behind it.
    const QColor fieldText = over(well, VornGlassTokens::textPrimary());
    const QColor dimmed = over(ground, VornGlassTokens::textMuted());
    set(QPalette::Window, ground, ground);
    set(QPalette::WindowText, text, dimmed);
    set(QPalette::Base, well, well);
    set(QPalette::AlternateBase, over(well, VornGlassTokens::surface1()), over(well, VornGlassTokens::surface1()));
    set(QPalette::Text, fieldText, over(well, VornGlassTokens::textMuted()));
    set(QPalette::PlaceholderText, over(well, VornGlassTokens::textMuted()), over(well, VornGlassTokens::textMuted()));
    set(QPalette::Button, over(ground, VornGlassTokens::surface2()), over(ground, VornGlassTokens::surface1()));
    set(QPalette::ButtonText, text, dimmed);
    set(QPalette::BrightText, Qt::white, Qt::white);
    set(QPalette::ToolTipBase, tipGround, tipGround);
    set(QPalette::ToolTipText, over(tipGround, VornGlassTokens::textPrimary()),
        over(tipGround, VornGlassTokens::textPrimary()));
    set(QPalette::Highlight, selection, over(ground, VornGlassTokens::surface2()));
    set(QPalette::HighlightedText, Qt::white, dimmed);
    set(QPalette::Link, VornGlassTokens::accentCyan(), dimmed);
    set(QPalette::LinkVisited, VornGlassTokens::accentViolet(), dimmed);
    // Fusion's bevels, frames and grooves.
    set(QPalette::Light, over(ground, VornGlassTokens::borderStrong()), over(ground, VornGlassTokens::borderSubtle()));
    set(QPalette::Midlight, over(ground, VornGlassTokens::borderSubtle()), over(ground, VornGlassTokens::surface2()));
    set(QPalette::Mid, over(ground, VornGlassTokens::surface3()), over(ground, VornGlassTokens::surface2()));
    set(QPalette::Dark, well.darker(140), well.darker(140));
    set(QPalette::Shadow, Qt::black, Qt::black);
    return palette;
}

void vornApplyGlassStyle()
{
    // The factory returns null for a style it cannot make; the current style then stays and the
    // palettes below are still applied.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")); fusion != nullptr) {
        QApplication::setStyle(fusion); // the application owns it from here
    }
    const QPalette palette = vornGlassPalette();
    // Comes after setStyle because changing the application style can reset the palette.
    QApplication::setPalette(palette);
    // Tool tips keep a palette of their own, which the application palette does not replace.
    QToolTip::setPalette(palette);
}

} // namespace vorn
