#pragma once

#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

class QPainter;
class QRect;

namespace vorndb {

class DBCellValue;

// Whether a cell's text stands at the right edge, as numbers do: a number value, or, where the values are a
// client program's text (`valuesAreText`), a plain decimal number in a column whose declared type, if any,
// is a number type.
bool alignsAsNumber(const DBCellValue &value, std::string_view columnType, bool valuesAreText);

// The look both grids share: the header's band and font and the cells' font.
struct GridLook {
    static QColor headerFill() { return vorn::VornGlassRoles::opaqueGround(); }
    static QFont headerFont();
    static QFont cellFont(bool italic, bool struck);
};

// Draws a grid's cells. Within one paint of the grid's viewport the painter keeps its font and pen from
// cell to cell, so each is set only when it changes and each font's metrics are asked for once; outside
// one, a cell leaves the painter as it found it.
class GridCellPainter {
public:
    GridCellPainter();

    // Around the grid's own paint, whose painter draws every cell in between.
    void beginPaint();
    void endPaint();

    // Takes the painter for a cell: false when the cell is drawn outside the grid's paint, and the caller
    // saves and restores the painter around it.
    bool hold(QPainter *painter);
    // The cell font of the look asked for, set on the painter with `pen` as its pen.
    void setText(QPainter *painter, bool italic, bool struck, const QColor &pen);
    // The pen was set by other drawing: the next text sets it again.
    void forgetPen() { pen_.reset(); }
    // The one-pixel ring of the cell with the focus (or the inspected cell) inside its bounds.
    void drawFocusRing(QPainter *painter, const QRect &rect);
    // One line in `rect` in the font set last, cut at the tail with an ellipsis when wider than the rect.
    void drawText(QPainter *painter, const QRect &rect, int flags, const QString &text);

    static void fillZebra(QPainter *painter, const QRect &rect);
    static void drawRowLine(QPainter *painter, const QRect &rect);
    static void drawColumnLine(QPainter *painter, const QRect &rect, double opacity);

private:
    std::array<QFont, 4> fonts_;
    std::array<std::optional<QFontMetrics>, 4> metrics_;
    std::optional<QFontMetrics> loose_; // of a cell drawn outside the grid's paint
    const QFontMetrics *shown_ = nullptr;
    QPainter *painter_ = nullptr;
    bool painting_ = false;
    int font_ = -1;
    std::optional<QColor> pen_;
};

} // namespace vorndb
