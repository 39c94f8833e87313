#include "VornKit/UI/Glass/VornSymbols.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <array>
#include <cmath>

namespace vorn {

namespace {

// clang-format off
constexpr std::array<VornSymbol, 47> symbols{{
    {"arrow.clockwise",                       "view-refresh",            ":/vorn/symbols/arrow.clockwise.svg"},
    {"bolt.circle.fill",                      "utilities-system-monitor", ":/vorn/symbols/bolt.circle.fill.svg"},
    {"bolt.fill",                             "power-profile-performance", ":/vorn/symbols/bolt.fill.svg"},
    {"bolt.horizontal.circle",                "system-run",              ":/vorn/symbols/bolt.horizontal.circle.svg"},
    {"bubble.left.and.exclamationmark.bubble.right", "mail-message-new", ":/vorn/symbols/bubble.left.and.exclamationmark.bubble.right.svg"},
    {"chart.bar.xaxis",                       "office-chart-bar",        ":/vorn/symbols/chart.bar.xaxis.svg"},
    {"checkmark.circle.fill",                 "emblem-ok-symbolic",      ":/vorn/symbols/checkmark.circle.fill.svg"},
    {"checkmark.seal.fill",                   "emblem-default",          ":/vorn/symbols/checkmark.seal.fill.svg"},
    {"chevron.down",                          "go-down",                 ":/vorn/symbols/chevron.down.svg"},
    {"clock.arrow.circlepath",                "document-open-recent",    ":/vorn/symbols/clock.arrow.circlepath.svg"},
    {"circle",                                "radio-symbolic",          ":/vorn/symbols/circle.svg"},
    {"cylinder.split.1x2",                    "drive-harddisk-symbolic", ":/vorn/symbols/cylinder.split.1x2.svg"},
    {"cylinder.split.1x2.fill",               "drive-harddisk",          ":/vorn/symbols/cylinder.split.1x2.fill.svg"},
    {"doc.on.doc",                            "edit-copy",               ":/vorn/symbols/doc.on.doc.svg"},
    {"doc.text.magnifyingglass",              "edit-find",               ":/vorn/symbols/doc.text.magnifyingglass.svg"},
    {"dot.radiowaves.left.and.right",         "network-wireless",        ":/vorn/symbols/dot.radiowaves.left.and.right.svg"},
    {"exclamationmark.shield.fill",           "security-low",            ":/vorn/symbols/exclamationmark.shield.fill.svg"},
    {"exclamationmark.triangle.fill",         "dialog-warning",          ":/vorn/symbols/exclamationmark.triangle.fill.svg"},
    {"externaldrive.badge.timemachine",       "drive-removable-media",   ":/vorn/symbols/externaldrive.badge.timemachine.svg"},
    {"folder",                                "folder",                  ":/vorn/symbols/folder.svg"},
    {"gearshape.2.fill",                      "preferences-desktop",     ":/vorn/symbols/gearshape.2.fill.svg"},
    {"gearshape.fill",                        "preferences-system",      ":/vorn/symbols/gearshape.fill.svg"},
    {"globe",                                 "preferences-desktop-locale", ":/vorn/symbols/globe.svg"},
    {"lock.shield.fill",                      "security-high",           ":/vorn/symbols/lock.shield.fill.svg"},
    {"macwindow",                             "window-new",              ":/vorn/symbols/macwindow.svg"},
    {"memorychip",                            "media-memory",            ":/vorn/symbols/memorychip.svg"},
    {"play.fill",                             "media-playback-start",    ":/vorn/symbols/play.fill.svg"},
    {"plus",                                  "list-add-symbolic",       ":/vorn/symbols/plus.svg"},
    {"plus.circle.fill",                      "list-add",                ":/vorn/symbols/plus.circle.fill.svg"},
    {"point.3.connected.trianglepath.dotted", "network-workgroup",       ":/vorn/symbols/point.3.connected.trianglepath.dotted.svg"},
    {"rectangle.inset.topright.filled",       "view-restore",            ":/vorn/symbols/rectangle.inset.topright.filled.svg"},
    {"scope",                                 "find-location",           ":/vorn/symbols/scope.svg"},
    {"shield.lefthalf.filled",                "security-medium",         ":/vorn/symbols/shield.lefthalf.filled.svg"},
    {"sidebar.right",                         "view-dual",               ":/vorn/symbols/sidebar.right.svg"},
    {"slider.horizontal.3",                   "preferences-other",       ":/vorn/symbols/slider.horizontal.3.svg"},
    {"sparkles",                              "emblem-favorite",         ":/vorn/symbols/sparkles.svg"},
    {"square.grid.2x2.fill",                  "view-app-grid",           ":/vorn/symbols/square.grid.2x2.fill.svg"},
    {"sun.max.fill",                          "weather-clear",           ":/vorn/symbols/sun.max.fill.svg"},
    {"tag.fill",                              "tag",                     ":/vorn/symbols/tag.fill.svg"},
    {"tablecells",                            "x-office-spreadsheet",    ":/vorn/symbols/tablecells.svg"},
    {"terminal",                              "utilities-terminal",      ":/vorn/symbols/terminal.svg"},
    {"thermometer.medium",                    "sensors-temperature",     ":/vorn/symbols/thermometer.medium.svg"},
    {"trash",                                 "user-trash",              ":/vorn/symbols/trash.svg"},
    {"wrench.and.screwdriver",                "applications-engineering", ":/vorn/symbols/wrench.and.screwdriver.svg"},
    {"xmark",                                 "window-close-symbolic",   ":/vorn/symbols/xmark.svg"},
    {"xmark.circle.fill",                     "window-close",            ":/vorn/symbols/xmark.circle.fill.svg"},
    {"xmark.octagon.fill",                    "process-stop",            ":/vorn/symbols/xmark.octagon.fill.svg"},
}};
// clang-format on

QString qString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::span<const VornSymbol> vornSymbols()
{
    return symbols;
}

const VornSymbol *vornSymbol(std::string_view name)
{
    for (const auto &symbol : symbols) {
        if (symbol.name == name) {
            return &symbol;
        }
    }
    return nullptr;
}

QIcon vornSymbolIcon(std::string_view name)
{
    const auto *symbol = vornSymbol(name);
    if (symbol == nullptr) {
        return {};
    }
    return QIcon::fromTheme(qString(symbol->freedesktopName), QIcon(qString(symbol->bundledShape)));
}

QPixmap vornSymbolPixmap(std::string_view name, QSize size, const QColor &color, qreal devicePixelRatio)
{
    const auto *symbol = vornSymbol(name);
    if (symbol == nullptr || size.isEmpty()) {
        return {};
    }
    QSvgRenderer renderer(qString(symbol->bundledShape));
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Keep the shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace vorn
