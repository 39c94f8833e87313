/*
 * Measures, paints and handles input for a capsule notice whose detail can be opened from a link.
 * The setters change the stored texts and flags, then ask for a new layout and a repaint. sizeHint
 * and sizeForWidth measure with the same fonts, paddings and link width that paintEvent draws
 * with, so a change on one side has to be made on the other. Mouse and keyboard both go through
 * setDetailsShown, and the link's width, place and drawing depend on hasDetailsLink.
 */
#include "VornKit/UI/Glass/VornToastBanner.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

// Shared by measuring and painting: beside its text a capsule takes 16 + 14 + 8 + 16 = 54 pixels
// of width.
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 10;
constexpr int spacing = 8;
constexpr int iconSide = 14;
constexpr qreal shadowOpacity = 0.35;
constexpr int shadowRadius = 12;
constexpr int shadowOffsetY = 4;

QFont messageFont()
{
    return vornFont(VornTextStyle::callout, QFont::Medium);
}

// linkWidth measures the label in this font and paintEvent draws it in the same one, so the link's
// rectangle fits its words.
QFont linkFont()
{
    QFont font = vornFont(VornTextStyle::callout, QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

QFont detailFont()
{
    return vornMonospacedFont(VornTextStyle::caption);
}

// The widest an opened detail makes a one-line capsule's text before it wraps.
constexpr int detailLineWidth = 420;

// One pass of a running-sum box blur over the alpha of a premultiplied black image, along rows
// (or columns), reading from `from` and writing to `to`.
void boxBlur(const std::vector<int> &from, std::vector<int> &to, int width, int height, int radius, bool rows)
{
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // Each output is the mean of 2 * radius + 1 inputs: radius 5 gives a window of 11.
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> std::size_t {
            const int x = rows ? i : line;
            const int y = rows ? line : i;
            return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        };
        int sum = 0;
        // Sums the window around index 0. Places beyond the ends count as zero while the divisor
        // stays the full window, so the blur fades towards the image's edge.
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? from[at(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            to[at(i)] = sum / window;
            // Slides the window on by one: with radius 5, going from index 5 to 6 drops input 0
            // and adds input 11. The dropped input is read after its place in `to` was written, so
            // `from` and `to` must be different vectors.
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? from[at(in)] : 0) - (out >= 0 ? from[at(out)] : 0);
        }
    }
}

// The capsule's shadow: its shape in translucent black, blurred to a Gaussian of the shadow
// radius's half as its deviation (three box passes each way come close to one).
QImage shadowImage(QSize size, QRect capsule)
{
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read below.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal radius = capsule.height() / 2.0;
        path.addRoundedRect(QRectF(capsule.translated(0, shadowOffsetY)), radius, radius);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(shadowOpacity)));
    }
    const int width = size.width();
    const int height = size.height();
    std::vector<int> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                qAlpha(line[x]);
        }
    }
    std::vector<int> scratch(alpha.size());
    // 12 / 2 * 0.87 is 5.22, rounded to 5. Three boxes of 11 pixels have a joint deviation of
    // about 5.5, near the 6 aimed at.
    const int boxRadius = std::max(1, static_cast<int>(std::lround(shadowRadius / 2.0 * 0.87)));
    // Rows go into scratch and columns back into alpha, so each pass leaves its result where the
    // loop below reads it.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, scratch, width, height, boxRadius, true);
        boxBlur(scratch, alpha, width, height, boxRadius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shape.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Black needs no scaling by its alpha to be premultiplied, as its colour parts are
            // zero.
            line[x] = qRgba(
                0, 0, 0,
                alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
        }
    }
    return shape;
}

} // namespace

VornToastBanner::VornToastBanner(const QString &message, bool isError, QWidget *parent)
    : QWidget(parent), message_(message), isError_(isError)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(message_);
}

void VornToastBanner::setMessage(const QString &message, bool isError)
{
    // The detail and its label are kept; only the opened state is reset, before updateGeometry, so
    // the next size hint is the one-line size again.
    message_ = message;
    isError_ = isError;
    detailsShown_ = false;
    setAccessibleName(message_);
    updateGeometry();
    update();
}

void VornToastBanner::setDetail(const QString &detail)
{
    detail_ = detail;
    setToolTip(detail_);
    setAccessibleDescription(detail_);
    followDetails();
}

void VornToastBanner::setDetailsLabel(const QString &label)
{
    detailsLabel_ = label;
    followDetails();
}

void VornToastBanner::followDetails()
{
    // Runs after either half of the link changes. Losing the detail or the label closes an open
    // detail first, so the new size reserves no room for it.
    if (!hasDetailsLink()) {
        detailsShown_ = false;
    }
    // Only a toast with something to open takes the pointer and the keyboard; any other lets clicks through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !hasDetailsLink());
    // The Tab key reaches the link; a click does not move the focus to it.
    setFocusPolicy(hasDetailsLink() ? Qt::TabFocus : Qt::NoFocus);
    setCursor(hasDetailsLink() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void VornToastBanner::setDetailsShown(bool shown)
{
    // A request to open without a link counts as closed, and a request for the present state ends
    // here without a signal.
    shown = shown && hasDetailsLink();
    if (shown == detailsShown_) {
        return;
    }
    // State and geometry change before the signal, so a slot that asks for sizeHint or
    // sizeForWidth gets the new size.
    detailsShown_ = shown;
    updateGeometry();
    update();
    emit detailsShownChanged(detailsShown_);
}

int VornToastBanner::linkWidth() const
{
    // Rounded up so that the label's end is not cut. Zero stands for no link, which textSize,
    // sizeHint and paintEvent test before they add the spacing.
    return hasDetailsLink() ? static_cast<int>(std::ceil(QFontMetricsF(linkFont()).horizontalAdvance(detailsLabel_)))
                            : 0;
}

QSize VornToastBanner::textSize(int textWidth) const
{
    const int link = linkWidth();
    // The message gives up the link's room on all its lines, while the detail below uses the full
    // width. With a textWidth of 420 and a link of 60, the message wraps at 352 and the detail at
    // 420.
    const int messageWidth = std::max(1, textWidth - (link > 0 ? link + spacing : 0));
    const QFontMetrics metrics(messageFont());
    int height =
        metrics.boundingRect(QRect(0, 0, messageWidth, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::TextWordWrap, message_)
            .height();
    height = std::max(height, iconSide);
    if (detailsShown_) {
        height += spacing +
                  QFontMetrics(detailFont())
                      .boundingRect(QRect(0, 0, textWidth, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::TextWordWrap, detail_)
                      .height();
    }
    return {textWidth, height};
}

QRect VornToastBanner::detailsLinkRect() const
{
    if (!hasDetailsLink()) {
        return {};
    }
    const QRect content =
        capsuleRect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int lineHeight = std::max(iconSide, QFontMetrics(messageFont()).height());
    // QRect::right() is the last pixel inside, hence the + 1 to put the link flush with the
    // content's right edge. Its height is one line, so it stays at the top when the message wraps.
    return {content.right() + 1 - linkWidth(), content.top(), linkWidth(), lineHeight};
}

void VornToastBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a link the rectangle is empty and contains no point, so the release goes on to the
    // base class.
    if (event->button() == Qt::LeftButton && detailsLinkRect().contains(event->position().toPoint())) {
        setDetailsShown(!detailsShown_);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VornToastBanner::keyPressEvent(QKeyEvent *event)
{
    if (hasDetailsLink() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Return and the keypad's Enter are different keys in Qt, so both are tested above along
        // with Space.
        setDetailsShown(!detailsShown_);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QMargins VornToastBanner::shadowMargins()
{
    // Three box passes reach three box radii; a margin of the shadow radius holds nearly all of it.
    return {shadowRadius, shadowRadius - shadowOffsetY, shadowRadius, shadowRadius + shadowOffsetY};
}

QRect VornToastBanner::capsuleRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

QSize VornToastBanner::sizeHint() const
{
    const QFontMetricsF metrics(messageFont());
    const int link = linkWidth();
    qreal line = metrics.horizontalAdvance(message_) + (link > 0 ? link + spacing : 0);
    if (detailsShown_) {
        line = std::max<qreal>(line, detailLineWidth);
    }
    // Rounded up so the line still fits when painted. A message 200.3 wide without a link gives
    // 201, a capsule of 255 and, with the shadow's 24, a widget 279 wide.
    const int textWidth = static_cast<int>(std::ceil(line));
    const int height = detailsShown_ ? textSize(textWidth).height()
                                     : static_cast<int>(std::ceil(std::max<qreal>(iconSide, metrics.height())));
    const QSize capsule(textWidth + iconSide + spacing + 2 * horizontalPadding, height + 2 * verticalPadding);
    return capsule.grownBy(shadowMargins());
}

QSize VornToastBanner::sizeForWidth(int width) const
{
    const QSize single = sizeHint();
    if (single.width() <= width) {
        return single;
    }
    const QMargins shadow = shadowMargins();
    // Everything but the text takes 78 pixels, so a width of 400 leaves 322 for it. Below 79 the
    // text is held at one pixel and the result is wider than `width`.
    const int textWidth =
        std::max(1, width - shadow.left() - shadow.right() - 2 * horizontalPadding - iconSide - spacing);
    const QSize capsule(textWidth + iconSide + spacing + 2 * horizontalPadding,
                        textSize(textWidth).height() + 2 * verticalPadding);
    return capsule.grownBy(shadow);
}

QSize VornToastBanner::minimumSizeHint() const
{
    return sizeHint();
}

void VornToastBanner::paintEvent(QPaintEvent * /*event*/)
{
    const QRect capsule = capsuleRect();
    if (capsule.isEmpty()) {
        return;
    }
    // The capsule follows from the widget's size alone, so the size is enough to tell whether the
    // blurred image still holds. A new text at the same size reuses it.
    if (shadow_.size() != size()) {
        shadow_ = shadowImage(size(), capsule);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, shadow_);
    // A wrapped message keeps the one-line capsule's round ends.
    const qreal oneLine = sizeHint().height() - shadowMargins().top() - shadowMargins().bottom();
    paintVornGlassShape(painter, capsule, std::min<qreal>(capsule.height(), oneLine) / 2.0,
                        QColor::fromRgbF(0, 0, 0, 0.84F), VornGlassTokens::borderSubtle());

    const QRect content = capsule.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const char *symbol = isError_ ? "exclamationmark.triangle.fill" : "checkmark.circle.fill";
    const QColor &tint = isError_ ? VornGlassTokens::warning() : VornGlassTokens::success();
    const QPixmap icon = vornSymbolPixmap(symbol, QSize(iconSide, iconSide), tint, devicePixelRatioF());
    painter.drawPixmap(content.left(), content.top() + (content.height() - iconSide) / 2, icon);

    const QRect text = content.adjusted(iconSide + spacing, 0, 0, 0);
    const int link = linkWidth();
    // The same subtraction as in textSize; the message has to wrap here at the width it was
    // measured with.
    const QRect message = text.adjusted(0, 0, link > 0 ? -(link + spacing) : 0, 0);
    const QFontMetrics metrics(messageFont());
    const int lineHeight = std::max(iconSide, metrics.height());
    painter.setFont(messageFont());
    painter.setPen(Qt::white);
    if (detailsShown_) {
        // The message on top, the detail under it; the symbol stays by the first line.
        const QRect wrapped = metrics.boundingRect(message, Qt::AlignLeft | Qt::TextWordWrap, message_);
        painter.drawText(message, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, message_);
        painter.setFont(detailFont());
        painter.setPen(VornGlassTokens::textSecondary());
        // The detail starts below the wrapped message, using the link's room as well, since the
        // link takes up only the first line.
        painter.drawText(text.adjusted(0, std::max(lineHeight, wrapped.height()) + spacing, 0, 0),
                         Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, detail_);
    } else if (metrics.horizontalAdvance(message_) <= message.width()) {
        // A closed toast given its sizeHint lands here, as the hint was rounded up to hold the
        // whole line.
        painter.drawText(message, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, message_);
    } else if (metrics.boundingRect(message, Qt::AlignLeft | Qt::TextWordWrap, message_).height() <= message.height()) {
        // Too long for one line, but the height was granted for wrapping, as sizeForWidth asks.
        painter.drawText(message, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, message_);
    } else {
        // Given less than sizeForWidth asked for: the line says it goes on.
        painter.drawText(message, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         metrics.elidedText(message_, Qt::ElideRight, message.width()));
    }
    if (link > 0) {
        painter.setFont(linkFont());
        painter.setPen(VornGlassTokens::accentCyan());
        painter.drawText(detailsLinkRect(), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, detailsLabel_);
    }
    if (hasFocus()) {
        // Grown by 2 pixels at the sides and 1 above and below, to keep the ring off the letters.
        paintVornFocusRing(painter, QRectF(detailsLinkRect()).adjusted(-2, -1, 2, 1), 4);
    }
}

} // namespace vorn
