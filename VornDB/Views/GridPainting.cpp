/*
 * Decides which grid cells stand at the right edge as numbers, and draws the cells' text, stripes,
 * lines and focus ring. The cell painter keeps four ready fonts and remembers the font and pen it
 * last set on one QPainter, so neighbouring cells of the same look skip repeated state changes. A
 * paint runs from beginPaint to endPaint, and in between hold adopts the painter, setText chooses
 * font and pen, and drawText uses the metrics setText left behind. With another painter, or
 * outside that span, setText sets everything afresh.
 */
#include "VornDB/Views/GridPainting.h"

#include "VornDBCore/Models/DBCellValue.h"
#include "VornKit/Text/UnicodeText.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QPainter>

namespace vorndb {

namespace {

// -12, 3.5, 1e-7, 6.02E+23: what a client prints for a number, and nothing else.
bool isPlainNumber(std::string_view text)
{
    // One cursor moves through the text from left to right, and the text passes only if the cursor
    // reaches its end, so "12 " and "1e5x" fail.
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at > from;
    };
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    bool whole = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        // digits() must stand first because it moves the cursor: after the 3 of "3.5" the other
        // order would skip the call and leave the 5 unread. Digits on one side of the point are
        // enough, so ".5" and "5." pass and "." fails.
        whole = digits() || whole;
    }
    if (!whole) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (!digits()) {
            return false;
        }
    }
    return at == text.size();
}

bool declaresNumbers(std::string_view type)
{
    const std::string upper = vorn::UnicodeText::uppercased(type);
    for (const char *word : {"INT", "SERIAL", "NUM", "DEC", "REAL", "DOUBLE", "FLOAT"}) {
        if (upper.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

bool alignsAsNumber(const DBCellValue &value, std::string_view columnType, bool valuesAreText)
{
    if (value.isNumeric()) {
        return true;
    }
    if (!valuesAreText) {
        return false; // the engine said what the value is
    }
    const auto text = value.textValue();
    // A number's text is short: a long cell is never read through.
    constexpr std::size_t longestNumber = 64;
    // An empty column type lets the text alone decide; otherwise "42" goes right in an "int"
    // column and stays left in a "varchar" one.
    return text && text->size() <= longestNumber && isPlainNumber(*text) &&
           (columnType.empty() || declaresNumbers(columnType));
}

QFont GridLook::headerFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::code, QFont::DemiBold);
}

QFont GridLook::cellFont(bool italic, bool struck)
{
    QFont font = vorn::vornMonospacedFont(vorn::VornTextStyle::code);
    font.setItalic(italic);
    font.setStrikeOut(struck);
    return font;
}

GridCellPainter::GridCellPainter()
{
    // Bit 0 of the index is italic and bit 1 is struck, so 3 is both; setText builds its index the
    // same way.
    for (int look = 0; look < 4; ++look) {
        fonts_[static_cast<std::size_t>(look)] = GridLook::cellFont((look & 1) != 0, (look & 2) != 0);
    }
}

void GridCellPainter::beginPaint()
{
    painting_ = true;
    painter_ = nullptr;
}

void GridCellPainter::endPaint()
{
    painting_ = false;
    painter_ = nullptr;
}

bool GridCellPainter::hold(QPainter *painter)
{
    // The first painter after beginPaint is adopted, and what was remembered of an earlier one is
    // dropped, since its font, pen and metrics say nothing about this one.
    if (painting_ && painter_ == nullptr) {
        painter_ = painter;
        font_ = -1;
        pen_.reset();
        metrics_.fill(std::nullopt);
    }
    return painting_ && painter_ == painter;
}

void GridCellPainter::setText(QPainter *painter, bool italic, bool struck, const QColor &pen)
{
    const int look = (italic ? 1 : 0) | (struck ? 2 : 0);
    if (!painting_ || painter != painter_) {
        painter->setFont(fonts_[static_cast<std::size_t>(look)]);
        painter->setPen(pen);
        loose_ = painter->fontMetrics();
        shown_ = &*loose_;
        return;
    }
    if (look != font_) {
        painter->setFont(fonts_[static_cast<std::size_t>(look)]);
        font_ = look;
    }
    if (pen_ != pen) {
        painter->setPen(pen);
        pen_ = pen;
    }
    // The painter's metrics, not the font's own: they follow the device the grid paints on.
    auto &metrics = metrics_[static_cast<std::size_t>(look)];
    if (!metrics) {
        metrics = painter->fontMetrics();
    }
    shown_ = &*metrics;
}

void GridCellPainter::drawText(QPainter *painter, const QRect &rect, int flags, const QString &text)
{
    // The eliding lays the text out once and hands a text that fits back whole: a width measured first
    // would lay out every cell that overflows twice.
    painter->drawText(rect, flags, shown_->elidedText(text, Qt::ElideRight, rect.width()));
}

void GridCellPainter::fillZebra(QPainter *painter, const QRect &rect)
{
    painter->fillRect(rect, vorn::vornOpacity(Qt::white, vorn::VornGlassRoles::zebraTint));
}

void GridCellPainter::drawFocusRing(QPainter *painter, const QRect &rect)
{
    painter->setPen(QPen(vorn::VornGlassMetrics::focusRing(), 1));
    painter->setBrush(Qt::NoBrush);
    // The half pixels centre the pen on whole pixels: a 100 by 20 cell gets its ring on columns 0
    // to 98 and rows 0 to 18, leaving the last column and row to the grid lines.
    painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -1.5, -1.5));
    // Without this, a following cell with the same text colour as before would skip setPen and be
    // written in the ring's colour.
    forgetPen();
}

void GridCellPainter::drawRowLine(QPainter *painter, const QRect &rect)
{
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                      vorn::vornOpacity(vorn::VornGlassTokens::borderSubtle(), vorn::VornGlassRoles::rowLineOpacity));
}

void GridCellPainter::drawColumnLine(QPainter *painter, const QRect &rect, double opacity)
{
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()),
                      vorn::vornOpacity(vorn::VornGlassTokens::borderSubtle(), opacity));
}

} // namespace vorndb
