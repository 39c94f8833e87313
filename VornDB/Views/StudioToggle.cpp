/*
 * Draws a check box by hand while QCheckBox keeps the state, the focus and the clicks. Measuring
 * and painting both use the raw label, not the escaped text handed to the base class, so the size
 * hint and the drawn text agree.
 */
#include "VornDB/Views/StudioToggle.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

StudioToggle::StudioToggle(const char *objectName, QColor accent, QWidget *parent)
    : QCheckBox(parent), accent_(std::move(accent))
{
    setObjectName(objectName);
    setFont(vorn::vornFont(vorn::VornTextStyle::body));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Use this rather than setText(), which would leave the painted label unchanged. "Read & write" is
// painted as it stands, while text() holds "Read && write".
void StudioToggle::setLabel(const QString &label)
{
    label_ = label;
    setText(QString(label).replace('&', QStringLiteral("&&"))); // an "&" here is text, never a mnemonic
    setAccessibleName(label);
    updateGeometry();
    update();
}

int StudioToggle::rowHeight() const
{
    // The taller of the box and the text line, plus 4. With a box of 16 and a line of 19.2 that is
    // 20 + 4 = 24.
    return std::max(box, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))) + 4;
}

QSize StudioToggle::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(box + gap + metrics.horizontalAdvance(label_))), rowHeight()};
}

QSize StudioToggle::minimumSizeHint() const
{
    // Leaves 24 for text; a longer label is cut with an ellipsis when painted.
    return {box + gap + 24, rowHeight()};
}

void StudioToggle::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : Metrics::disabledOpacity);
    // Centred and rounded to a whole coordinate to keep the edges crisp: a box of 16 in a height
    // of 25 starts at 5, not 4.5.
    const QRectF square(0, std::round((height() - box) / 2.0), box, box);
    // Focus wins over the checked colour, so keyboard focus shows in either state.
    const QColor border = hasFocus()    ? vorn::VornGlassTokens::accentCyan()
                          : isChecked() ? accent_
                                        : vorn::VornGlassTokens::borderStrong();
    vorn::paintVornGlassShape(painter, square, vorn::VornGlassMetrics::radiusSmall,
                              isChecked() ? accent_ : vorn::VornGlassTokens::surface2(), border);
    if (isChecked()) {
        QPainterPath tick;
        // The points are fractions of the box, so the tick scales with it. A box of 20 puts its
        // lowest point at 8.6 across and 14 down.
        tick.moveTo(square.left() + box * 0.26, square.top() + box * 0.53);
        tick.lineTo(square.left() + box * 0.43, square.top() + box * 0.70);
        tick.lineTo(square.left() + box * 0.75, square.top() + box * 0.32);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    const QRectF textArea = QRectF(rect()).adjusted(box + gap, 0, 0, 0);
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(label_, Qt::ElideRight, textArea.width()));
}

} // namespace vorndb
