/*
 * Looks up symbols by name in a fixed table that pairs each with a desktop theme icon name and a
 * bundled SVG shape. The icon function prefers the theme's drawing, while the pixmap function
 * renders the bundled shape in a given colour. Both start from `vornSymbol` and return an empty
 * result for an unknown name.
 */
#include "VornKit/UI/VornSymbols.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <array>
#include <cmath>

namespace vorn {

namespace {

// clang-format off
constexpr std::array<VornSymbol, 25> symbols{{
    {"bolt.circle.fill",                      "system-run-symbolic",     ":/vorn/symbols/bolt.circle.fill.svg"},
    {"bolt.fill",                             "camera-flash",            ":/vorn/symbols/bolt.fill.svg"},
    {"bolt.horizontal.circle",                "system-run",              ":/vorn/symbols/bolt.horizontal.circle.svg"},
    {"checkmark.circle.fill",                 "emblem-ok-symbolic",      ":/vorn/symbols/checkmark.circle.fill.svg"},
    {"checkmark.seal.fill",                   "emblem-default",          ":/vorn/symbols/checkmark.seal.fill.svg"},
    {"circle",                                "radio-symbolic",          ":/vorn/symbols/circle.svg"},
    {"cylinder.split.1x2",                    "drive-harddisk-symbolic", ":/vorn/symbols/cylinder.split.1x2.svg"},
    {"cylinder.split.1x2.fill",               "drive-harddisk",          ":/vorn/symbols/cylinder.split.1x2.fill.svg"},
    {"dot.radiowaves.left.and.right",         "network-wireless",        ":/vorn/symbols/dot.radiowaves.left.and.right.svg"},
    {"exclamationmark.shield.fill",           "security-low",            ":/vorn/symbols/exclamationmark.shield.fill.svg"},
    {"exclamationmark.triangle.fill",         "dialog-warning",          ":/vorn/symbols/exclamationmark.triangle.fill.svg"},
    {"externaldrive.badge.timemachine",       "drive-removable-media",   ":/vorn/symbols/externaldrive.badge.timemachine.svg"},
    {"folder",                                "folder",                  ":/vorn/symbols/folder.svg"},
    {"gearshape.fill",                        "preferences-system",      ":/vorn/symbols/gearshape.fill.svg"},
    {"lock.shield.fill",                      "security-high",           ":/vorn/symbols/lock.shield.fill.svg"},
    {"macwindow",                             "window-new",              ":/vorn/symbols/macwindow.svg"},
    {"memorychip",                            "media-memory",            ":/vorn/symbols/memorychip.svg"},
    {"play.fill",                             "media-playback-start",    ":/vorn/symbols/play.fill.svg"},
    {"plus.circle.fill",                      "list-add",                ":/vorn/symbols/plus.circle.fill.svg"},
    {"point.3.connected.trianglepath.dotted", "network-workgroup",       ":/vorn/symbols/point.3.connected.trianglepath.dotted.svg"},
    {"sidebar.right",                         "view-dual",               ":/vorn/symbols/sidebar.right.svg"},
    {"sun.max.fill",                          "weather-clear",           ":/vorn/symbols/sun.max.fill.svg"},
    {"tablecells",                            "x-office-spreadsheet",    ":/vorn/symbols/tablecells.svg"},
    {"terminal",                              "utilities-terminal",      ":/vorn/symbols/terminal.svg"},
    {"xmark",                                 "window-close-symbolic",   ":/vorn/symbols/xmark.svg"},
}};
// clang-format on

QString qString(std::string_view text)
{
    // The length is passed along because a string view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The table is a compile-time constant, so this span and the pointers from `vornSymbol` stay valid
// for the whole run.
std::span<const VornSymbol> vornSymbols()
{
    return symbols;
}

// Compares whole names, case included: "bolt.fill" is found, "bolt" is not. Callers must expect a
// null pointer.
const VornSymbol *vornSymbol(std::string_view name)
{
    for (const auto &symbol : symbols) {
        if (symbol.name == name) {
            return &symbol;
        }
    }
    return nullptr;
}

// The bundled shape is the fallback for a theme without that icon. No colour is applied here,
// unlike in `vornSymbolPixmap`.
QIcon vornSymbolIcon(std::string_view name)
{
    const auto *symbol = vornSymbol(name);
    if (symbol == nullptr) {
        return {};
    }
    return QIcon::fromTheme(qString(symbol->freedesktopName), QIcon(qString(symbol->bundledShape)));
}

// Takes `size` in logical pixels and ignores the desktop theme, so the shape is the same on every
// desktop. An empty size ends early, as there would be nothing to paint on.
QPixmap vornSymbolPixmap(std::string_view name, QSize size, const QColor &color, qreal devicePixelRatio)
{
    const auto *symbol = vornSymbol(name);
    if (symbol == nullptr || size.isEmpty()) {
        return {};
    }
    QSvgRenderer renderer(qString(symbol->bundledShape));
    // Rounded up to whole device pixels: a side of 11 becomes 22 at a ratio of 2, and 17 at 1.5
    // (16.5).
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    QPixmap pixmap(pixels);
    // A new pixmap's content is undefined, and the recolouring below relies on the alpha being
    // zero outside the shape.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The target is in device pixels, since the pixmap's ratio is still 1 at this point.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Keep the shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill is scaled by the alpha already there: an edge pixel covered by half gets the colour
    // at half strength, and the empty area stays transparent.
    painter.fillRect(pixmap.rect(), color);
    // Painting ends before the pixmap is changed and returned, so no painter is still active on
    // it.
    painter.end();
    // With the ratio set, 22 device pixels at a ratio of 2 are drawn as 11 logical ones.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace vorn
