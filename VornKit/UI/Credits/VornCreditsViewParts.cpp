/*
 * Turns account values into display text and supplies the plain widgets and layouts the credits
 * views are built from. Amounts go from shownProfile through credits to creditsWithUnit, which
 * keeps the signed-in test and the unit rule in one place for the pill and the popover. The
 * painted widgets hold their own small state, and their setters repaint only on a real change, so
 * a view may set everything again at each refresh.
 */
#include "VornKit/UI/Credits/VornCreditsViewParts.h"

#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vorn::credits {

namespace {

// Rounds up, so a fractional measure gains a pixel instead of being cut: 20.2 gives 21.
int ceiled(qreal value)
{
    return static_cast<int>(std::ceil(value));
}

} // namespace

QString portalHost()
{
    return QString::fromStdString(VornCreditsGateway::shownPortalHost().value_or(std::string()));
}

bool accountServiceConfigured(const VornCreditsAccountStore &store)
{
    return store.isServiceConfigured();
}

std::string accountServiceMissingText(VornLanguage language)
{
    return VornCreditsGateway::serviceMissingText(language);
}

// The pointer leads into the store's own profile and is not owned; fetch it again after the store
// may have changed, and test it for null.
const VornCreditAccountProfile *shownProfile(const VornCreditsAccountStore &store)
{
    return store.isSignedIn() && store.profile() ? &*store.profile() : nullptr;
}

double credits(std::int64_t micros, const VornCreditAccountProfile &profile)
{
    // Keeps a zero or negative unit out of the division. With a unit of 10,000, 15,000 micros are
    // 1.5 credits; the conversion to double comes first, so the half survives.
    const std::int64_t unit = profile.creditUnitMicros > 1 ? profile.creditUnitMicros : 1;
    return static_cast<double>(micros) / static_cast<double>(unit);
}

QString creditsWithUnit(double amount, VornLanguage language)
{
    return VornCreditsUIFormatter::formatCredits(amount, language) + QLatin1Char(' ') +
           QString::fromStdString(vornText("cr", "kr", language));
}

QString availableDollars(const VornCreditAccountProfile &profile)
{
    // Dollars are a fixed million micros, whatever the profile's credit unit: 12,345,678 gives
    // "$12.35", and a negative balance gives "$0.00".
    double dollars = static_cast<double>(profile.availableMicros) / 1'000'000;
    if (!std::isfinite(dollars) || dollars < 0) {
        dollars = 0;
    }
    // Always a point and two decimals, whatever the process's locale.
    return QLatin1Char('$') + QString::number(dollars, 'f', 2);
}

QLabel *label(const QFont &font, const QColor &color, QWidget *parent, bool wrap)
{
    auto *widget = new QLabel(parent);
    // QLabel would otherwise guess the format, and an e-mail address or error text that looks like
    // markup would be rendered as such.
    widget->setTextFormat(Qt::PlainText);
    widget->setFont(font);
    widget->setWordWrap(wrap);
    setLabelColor(*widget, color);
    return widget;
}

void setLabelColor(QLabel &label, const QColor &color)
{
    // Starts from the label's present palette, so the other colour roles stay as they were.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// The layout is installed on the widget, which must not have one yet. Margins start at zero in
// place of the style's defaults; a caller that wants some sets them afterwards.
QVBoxLayout *column(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *row(QWidget *widget, int spacing)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(spacing);
    return layout;
}

// Callers get at the row through layout() and cast it to QHBoxLayout, so the layout made here must
// stay of that type.
QWidget *rowWidget(int spacing, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    row(widget, spacing);
    return widget;
}

Dot::Dot(qreal side, QColor color, QWidget *parent) : QWidget(parent), color_(std::move(color))
{
    setFixedSize(ceiled(side), ceiled(side));
}

void Dot::setColor(const QColor &color)
{
    if (color != color_) {
        color_ = color;
        update();
    }
}

void Dot::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

Divider::Divider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(ceiled(VornGlassMetrics::border));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), VornGlassTokens::borderSubtle());
}

// A click does not turn the chevron: the owner handles clicked and calls setOpen.
DisclosureButton::DisclosureButton(Look look, QWidget *parent) : QAbstractButton(parent), look_(std::move(look))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DisclosureButton::setOpen(bool open)
{
    if (open != open_) {
        open_ = open;
        update();
    }
}

void DisclosureButton::setTrailingText(const QString &text)
{
    if (text != trailing_) {
        trailing_ = text;
        // The trailing text counts in sizeHint, so the layout has to measure again; setOpen swaps
        // one chevron for another and needs a repaint alone.
        updateGeometry();
        update();
    }
}

QSize DisclosureButton::sizeHint() const
{
    const QFontMetricsF title(look_.titleFont);
    const QFontMetricsF chevron(look_.chevronFont);
    const QFontMetricsF trailing(look_.trailingFont);
    qreal width = chevron.height() + look_.spacing + title.horizontalAdvance(text());
    if (!trailing_.isEmpty()) {
        width += look_.spacing + trailing.horizontalAdvance(trailing_);
    }
    const qreal height = std::max({title.height(), chevron.height(), trailing.height()});
    return {ceiled(width), ceiled(height + 2 * VornGlassMetrics::spacing2xs)};
}

// Zero width lets a layout squeeze the row below its hint; paintEvent then shortens the title.
QSize DisclosureButton::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void DisclosureButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setOpacity(VornGlassMetrics::pressedOpacity);
    }
    const QRectF bounds = rect();
    const qreal middle = bounds.center().y();
    const int side = ceiled(QFontMetricsF(look_.chevronFont).capHeight() * 1.3);
    painter.drawPixmap(QPointF(0, middle - side / 2.0),
                       vornSymbolPixmap(open_ ? "chevron.down" : "chevron.right", QSize(side, side), look_.chevronColor,
                                        devicePixelRatioF()));
    const qreal x = side + look_.spacing;
    qreal right = bounds.width();
    // The trailing text takes its full width first and the title gets the rest. In a row 200 wide
    // with a chevron of 10, spacing 6 and trailing text of 40, the title runs from 16 to 154, so
    // it is elided beyond 138.
    if (!trailing_.isEmpty()) {
        const QFontMetricsF trailing(look_.trailingFont);
        const qreal width = trailing.horizontalAdvance(trailing_);
        painter.setFont(look_.trailingFont);
        painter.setPen(look_.trailingColor);
        painter.drawText(QRectF(right - width, 0, width, bounds.height()), Qt::AlignRight | Qt::AlignVCenter,
                         trailing_);
        right -= width + look_.spacing;
    }
    const QFontMetricsF title(look_.titleFont);
    painter.setFont(look_.titleFont);
    painter.setPen(look_.titleColor);
    // In a very narrow row the trailing text can reach past the title's start; the width then
    // stays at 0 instead of going negative.
    const QRectF titleRect(x, 0, std::max<qreal>(0, right - x), bounds.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(text(), Qt::ElideRight, titleRect.width()));
    if (hasFocus()) {
        // Undoes the pressed opacity, so the focus ring is drawn at full strength.
        painter.setOpacity(1);
        paintVornFocusRing(painter, bounds, VornGlassMetrics::radiusSmall);
    }
}

} // namespace vorn::credits
