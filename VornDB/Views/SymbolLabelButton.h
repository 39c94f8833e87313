/*
 * Adds a symbol and a label to a button class given as `Base`, which is built with an empty text
 * so that it draws only its own background. The label is kept here instead: setLabel() stores it,
 * sizeHint() adds its width to the base's, and paintEvent() draws symbol and text over the base's
 * painting.
 */
#pragma once

#include "VornKit/UI/VornSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vorndb {

// A kit button (glass or primary) with a symbol before its label, both in `ink`. The kit buttons draw a
// text alone; once they draw a symbol themselves this gives way to them.
template <typename Base> class SymbolLabelButton : public Base {
public:
    // Whatever follows the label is passed on to Base's constructor, after the empty text.
    template <typename... BaseArguments>
    SymbolLabelButton(std::string symbol, QColor ink, const QString &label, BaseArguments &&...arguments)
        : Base(QString(), std::forward<BaseArguments>(arguments)...), symbol_(std::move(symbol)), ink_(ink)
    {
        setLabel(label);
    }

    const QString &label() const { return label_; }
    // The accessible name is set by hand because the base's own text is empty. The size hint
    // depends on the label, so the layout is told as well.
    void setLabel(const QString &label)
    {
        label_ = label;
        this->setAccessibleName(label);
        this->updateGeometry();
        this->update();
    }

    QSize sizeHint() const override
    {
        // The base measures its padding around an empty text.
        const QSize padding = Base::sizeHint();
        // Rounded up so the text is not elided for a fraction: 12 for the symbol, 6 for the gap
        // and 40.3 of text add 59.
        return {padding.width() + static_cast<int>(std::ceil(contentWidth())), padding.height()};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Base::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(this->font());
        const qreal side = symbolSide(metrics);
        const QRectF area = QRectF(this->rect()).adjusted(8, 0, -8, 0);
        // In a button 100 wide the area is 84; a symbol of 12 and the gap leave 66 for text. A
        // text of 40 makes the content 58 wide, so it starts at 8 + (84 - 58) / 2 = 21. With no
        // room to spare it starts at the area's left edge.
        const QString shown = metrics.elidedText(label_, Qt::ElideRight, std::max<qreal>(0, area.width() - side - gap));
        const qreal width = side + gap + metrics.horizontalAdvance(shown);
        const qreal left = area.left() + std::max<qreal>(0, (area.width() - width) / 2);
        const qreal size = std::round(side);
        const QPixmap symbol = vorn::vornSymbolPixmap(symbol_, QSize(static_cast<int>(size), static_cast<int>(size)),
                                                      ink_, this->devicePixelRatioF());
        painter.drawPixmap(QPointF(left, std::round(area.center().y() - size / 2)), symbol);
        painter.setFont(this->font());
        painter.setPen(ink_);
        painter.drawText(QRectF(left + side + gap, area.top(), area.width(), area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    static constexpr qreal gap = 6;
    static qreal symbolSide(const QFontMetricsF &metrics) { return std::round(metrics.ascent()); }
    qreal contentWidth() const
    {
        const QFontMetricsF metrics(this->font());
        return symbolSide(metrics) + gap + metrics.horizontalAdvance(label_);
    }

    std::string symbol_;
    QColor ink_;
    QString label_;
};

} // namespace vorndb
