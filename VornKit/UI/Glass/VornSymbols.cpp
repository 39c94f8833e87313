/*
 * Maps the design's symbol names to a freedesktop icon name and a bundled SVG in one constant
 * table, and turns an entry into something drawable. The icon path asks the icon theme first and
 * falls back on the bundled shape, while the pixmap path ignores the theme and recolours the
 * bundled shape. Both use the same lookup, and a name it doesn't find gives a null icon or pixmap
 * rather than an error. No result is kept between calls.
 */
#include "VornKit/UI/Glass/VornSymbols.h"

#include "VornKit/Qt/VornQtText.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <array>
#include <cmath>

namespace vorn {

namespace {

// clang-format off
constexpr std::array<VornSymbol, 89> symbols{{
    {"arrow.clockwise",                       "view-refresh",            ":/vorn/symbols/arrow.clockwise.svg"},
    {"arrow.right",                           "go-next-symbolic",        ":/vorn/symbols/arrow.right.svg"},
    {"arrow.triangle.2.circlepath",           "view-refresh",            ":/vorn/symbols/arrow.triangle.2.circlepath.svg"},
    {"arrow.uturn.backward.circle.fill",      "edit-undo",               ":/vorn/symbols/arrow.uturn.backward.circle.fill.svg"},
    {"bird.fill",                             "applications-science",    ":/vorn/symbols/bird.fill.svg"},
    {"bolt",                                  "weather-storm",           ":/vorn/symbols/bolt.svg"},
    {"bolt.circle.fill",                      "utilities-system-monitor", ":/vorn/symbols/bolt.circle.fill.svg"},
    {"bolt.fill",                             "power-profile-performance", ":/vorn/symbols/bolt.fill.svg"},
    {"bolt.horizontal.circle",                "system-run",              ":/vorn/symbols/bolt.horizontal.circle.svg"},
    {"bolt.horizontal.circle.fill",           "system-run-symbolic",     ":/vorn/symbols/bolt.horizontal.circle.fill.svg"},
    {"bookmark",                              "bookmark-new",            ":/vorn/symbols/bookmark.svg"},
    {"bubble.left.and.bubble.right.fill",      "internet-group-chat",     ":/vorn/symbols/bubble.left.and.bubble.right.fill.svg"},
    {"bubble.left.and.exclamationmark.bubble.right", "mail-message-new", ":/vorn/symbols/bubble.left.and.exclamationmark.bubble.right.svg"},
    {"chart.bar.xaxis",                       "office-chart-bar",        ":/vorn/symbols/chart.bar.xaxis.svg"},
    {"checkmark.circle.fill",                 "emblem-ok-symbolic",      ":/vorn/symbols/checkmark.circle.fill.svg"},
    {"checkmark.seal.fill",                   "emblem-default",          ":/vorn/symbols/checkmark.seal.fill.svg"},
    {"checkmark.shield.fill",                 "security-high-symbolic",  ":/vorn/symbols/checkmark.shield.fill.svg"},
    {"chevron.down",                          "go-down",                 ":/vorn/symbols/chevron.down.svg"},
    {"chevron.left",                          "go-previous",             ":/vorn/symbols/chevron.left.svg"},
    {"chevron.left.forwardslash.chevron.right", "text-x-script",           ":/vorn/symbols/chevron.left.forwardslash.chevron.right.svg"},
    {"chevron.right",                         "go-next",                 ":/vorn/symbols/chevron.right.svg"},
    {"chevron.up",                            "go-up",                   ":/vorn/symbols/chevron.up.svg"},
    {"circle",                                "radio-symbolic",          ":/vorn/symbols/circle.svg"},
    {"clock.arrow.circlepath",                "document-open-recent",    ":/vorn/symbols/clock.arrow.circlepath.svg"},
    {"curlybraces",                           "text-x-script",           ":/vorn/symbols/curlybraces.svg"},
    {"cursorarrow.click.2",                   "input-mouse",             ":/vorn/symbols/cursorarrow.click.2.svg"},
    {"cylinder.split.1x2",                    "drive-harddisk-symbolic", ":/vorn/symbols/cylinder.split.1x2.svg"},
    {"cylinder.split.1x2.fill",               "drive-harddisk",          ":/vorn/symbols/cylinder.split.1x2.fill.svg"},
    {"desktopcomputer",                       "computer",                ":/vorn/symbols/desktopcomputer.svg"},
    {"doc.on.clipboard",                       "edit-paste",              ":/vorn/symbols/doc.on.clipboard.svg"},
    {"doc.on.doc",                            "edit-copy",               ":/vorn/symbols/doc.on.doc.svg"},
    {"doc.text.magnifyingglass",              "edit-find",               ":/vorn/symbols/doc.text.magnifyingglass.svg"},
    {"dot.radiowaves.left.and.right",         "network-wireless",        ":/vorn/symbols/dot.radiowaves.left.and.right.svg"},
    {"exclamationmark.circle.fill",           "emblem-important",        ":/vorn/symbols/exclamationmark.circle.fill.svg"},
    {"exclamationmark.octagon.fill",          "dialog-error",            ":/vorn/symbols/exclamationmark.octagon.fill.svg"},
    {"exclamationmark.shield.fill",           "security-low",            ":/vorn/symbols/exclamationmark.shield.fill.svg"},
    {"exclamationmark.triangle.fill",         "dialog-warning",          ":/vorn/symbols/exclamationmark.triangle.fill.svg"},
    {"externaldrive.badge.timemachine",       "drive-removable-media",   ":/vorn/symbols/externaldrive.badge.timemachine.svg"},
    {"externaldrive.connected.to.line.below.fill", "network-wired",           ":/vorn/symbols/externaldrive.connected.to.line.below.fill.svg"},
    {"eye",                                   "view-visible",            ":/vorn/symbols/eye.svg"},
    {"folder",                                "folder",                  ":/vorn/symbols/folder.svg"},
    {"gauge.with.dots.needle.33percent",      "speedometer",             ":/vorn/symbols/gauge.with.dots.needle.33percent.svg"},
    {"gearshape.2.fill",                      "preferences-desktop",     ":/vorn/symbols/gearshape.2.fill.svg"},
    {"gearshape.fill",                        "preferences-system",      ":/vorn/symbols/gearshape.fill.svg"},
    {"globe",                                 "preferences-desktop-locale", ":/vorn/symbols/globe.svg"},
    {"info.circle",                           "dialog-information",      ":/vorn/symbols/info.circle.svg"},
    {"key.fill",                              "dialog-password",         ":/vorn/symbols/key.fill.svg"},
    {"ladybug.fill",                           "tools-report-bug",        ":/vorn/symbols/ladybug.fill.svg"},
    {"lightbulb.fill",                         "help-hint",               ":/vorn/symbols/lightbulb.fill.svg"},
    {"link",                                  "insert-link",             ":/vorn/symbols/link.svg"},
    {"list.bullet.rectangle",                 "view-list-details",       ":/vorn/symbols/list.bullet.rectangle.svg"},
    {"lock.shield.fill",                      "security-high",           ":/vorn/symbols/lock.shield.fill.svg"},
    {"macwindow",                             "window-new",              ":/vorn/symbols/macwindow.svg"},
    {"magnifyingglass",                       "system-search",           ":/vorn/symbols/magnifyingglass.svg"},
    {"memorychip",                            "media-memory",            ":/vorn/symbols/memorychip.svg"},
    {"minus.magnifyingglass",                 "zoom-out",                ":/vorn/symbols/minus.magnifyingglass.svg"},
    {"pencil.and.list.clipboard",             "document-edit",           ":/vorn/symbols/pencil.and.list.clipboard.svg"},
    {"photo.on.rectangle.angled",              "image-x-generic",         ":/vorn/symbols/photo.on.rectangle.angled.svg"},
    {"play.fill",                             "media-playback-start",    ":/vorn/symbols/play.fill.svg"},
    {"plus",                                  "list-add-symbolic",       ":/vorn/symbols/plus.svg"},
    {"plus.circle",                            "list-add-symbolic",       ":/vorn/symbols/plus.circle.svg"},
    {"plus.circle.fill",                      "list-add",                ":/vorn/symbols/plus.circle.fill.svg"},
    {"plus.magnifyingglass",                  "zoom-in",                 ":/vorn/symbols/plus.magnifyingglass.svg"},
    {"point.3.connected.trianglepath.dotted", "network-workgroup",       ":/vorn/symbols/point.3.connected.trianglepath.dotted.svg"},
    {"qrcode",                                "view-barcode-qr",         ":/vorn/symbols/qrcode.svg"},
    {"rays",                                  "process-working-symbolic", ":/vorn/symbols/rays.svg"},
    {"rectangle.inset.topright.filled",       "view-restore",            ":/vorn/symbols/rectangle.inset.topright.filled.svg"},
    {"safari",                                "web-browser",             ":/vorn/symbols/safari.svg"},
    {"scope",                                 "find-location",           ":/vorn/symbols/scope.svg"},
    {"scribble.variable",                     "applications-graphics",   ":/vorn/symbols/scribble.variable.svg"},
    {"server.rack",                           "network-server",          ":/vorn/symbols/server.rack.svg"},
    {"shield.lefthalf.filled",                "security-medium",         ":/vorn/symbols/shield.lefthalf.filled.svg"},
    {"sidebar.right",                         "view-dual",               ":/vorn/symbols/sidebar.right.svg"},
    {"slider.horizontal.3",                   "preferences-other",       ":/vorn/symbols/slider.horizontal.3.svg"},
    {"sparkles",                              "emblem-favorite",         ":/vorn/symbols/sparkles.svg"},
    {"square.and.arrow.up",                   "document-export",         ":/vorn/symbols/square.and.arrow.up.svg"},
    {"square.grid.2x2.fill",                  "view-app-grid",           ":/vorn/symbols/square.grid.2x2.fill.svg"},
    {"sun.max.fill",                          "weather-clear",           ":/vorn/symbols/sun.max.fill.svg"},
    {"tablecells",                            "x-office-spreadsheet",    ":/vorn/symbols/tablecells.svg"},
    {"tag.fill",                              "tag",                     ":/vorn/symbols/tag.fill.svg"},
    {"terminal",                              "utilities-terminal",      ":/vorn/symbols/terminal.svg"},
    {"text.alignleft",                        "format-justify-left",     ":/vorn/symbols/text.alignleft.svg"},
    {"thermometer.medium",                    "sensors-temperature",     ":/vorn/symbols/thermometer.medium.svg"},
    {"trash",                                 "user-trash",              ":/vorn/symbols/trash.svg"},
    {"wand.and.stars",                        "tools-wizard",            ":/vorn/symbols/wand.and.stars.svg"},
    {"wrench.and.screwdriver",                "applications-engineering", ":/vorn/symbols/wrench.and.screwdriver.svg"},
    {"xmark",                                 "window-close-symbolic",   ":/vorn/symbols/xmark.svg"},
    {"xmark.circle.fill",                     "window-close",            ":/vorn/symbols/xmark.circle.fill.svg"},
    {"xmark.octagon.fill",                    "process-stop",            ":/vorn/symbols/xmark.octagon.fill.svg"},
}};
// clang-format on

} // namespace

// The span views a constexpr array with static storage, so callers may keep it, and the string
// views in it, for the whole run of the program.
std::span<const VornSymbol> vornSymbols()
{
    return symbols;
}

// Returns a pointer into the table, so the caller owns nothing and may keep it; null means the
// name isn't mapped. The match is exact, case and dotted suffix included: bolt, bolt.fill and
// bolt.circle.fill are three separate entries.
const VornSymbol *vornSymbol(std::string_view name)
{
    // The scan takes the first match and relies on no sort order, so a new entry may go anywhere,
    // but a second entry with the same name would never be reached. The array's declared size must
    // change along with the entries: too small doesn't compile, and too large leaves blank entries
    // at the end that an empty name would match.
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
    // The icon keeps the colours of its source, theme or SVG, so a view that needs a given colour
    // takes the pixmap instead.
    return QIcon::fromTheme(qText(symbol->freedesktopName), QIcon(qText(symbol->bundledShape)));
}

// Renders at device resolution, then marks the pixmap with the ratio, so it takes up `size` in
// logical units while holding the denser pixels. A size of 16 by 16 at a ratio of 1.5 gives 24 by
// 24 pixels that still draw as 16 by 16.
QPixmap vornSymbolPixmap(std::string_view name, QSize size, const QColor &color, qreal devicePixelRatio)
{
    const auto *symbol = vornSymbol(name);
    // isEmpty() is true when either side is zero or negative, so such a size gives a null pixmap
    // here instead of a painter opened on a pixmap without pixels.
    if (symbol == nullptr || size.isEmpty()) {
        return {};
    }
    // The SVG is loaded afresh on each call. The symbol button pays for this at every repaint,
    // while the symbol label keeps its pixmap until something changes.
    QSvgRenderer renderer(qText(symbol->bundledShape));
    // Rounding up keeps the last partial pixel: 15 at a ratio of 1.5 is 22.5 and becomes 23. The
    // result then measures 23 / 1.5, about 15.33 logical units, slightly more than asked.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    QPixmap pixmap(pixels);
    // A new QPixmap has undefined content, and the recolouring below works from the alpha it
    // finds, so leftovers would show as coloured noise.
    pixmap.fill(Qt::transparent);
    // Opened while the pixmap's ratio is still 1, so painter coordinates are real pixels and
    // `pixels` is the right target size. With the ratio set earlier, the drawing would be scaled
    // by it a second time and run past the edges.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Keep the shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the new colour by the alpha already there: a half-covered edge pixel
    // becomes `color` at half strength, an empty one stays empty, and the SVG's own colours are
    // gone. A translucent `color` lowers it further, 0.5 alpha over half coverage giving 0.25.
    // Under the default SourceOver mode this would fill the whole square.
    painter.fillRect(pixmap.rect(), color);
    // Ended by hand because the painter would otherwise stay active on the pixmap until the
    // function returns, while the ratio is being set.
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace vorn
