/*
 * Paints and sizes a clickable capsule that reports one virtual memory summary. Both setters drop
 * an equal value and otherwise go through `relabel`, which rebuilds the text and asks for a new
 * layout and a repaint. `sizeHint` and `paintEvent` share the constants below and the button's own
 * text, so a change to the arrangement has to be made in both. Colour and symbol are not stored
 * but worked out from the summary at each paint.
 */
#include "VornKit/UI/Suite/VornVirtualMemoryHeaderPill.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/Suite/VornSuiteCatalog.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vorn {

namespace {

// From left to right: inset 9, dot 6, gap 5, symbol 11, gap 5, so the text starts at x = 36.
constexpr qreal horizontalInset = 9;
constexpr qreal verticalInset = 4;
constexpr qreal spacing = 5;
constexpr qreal dotSide = 6;
constexpr qreal symbolSide = 11;

} // namespace

VornVirtualMemoryHeaderPill::VornVirtualMemoryHeaderPill(VornVirtualMemorySummary summary, VornLanguage language,
                                                         std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), summary_(std::move(summary)), language_(language), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("virtualMemoryHeaderPill"));
    setFont(vornMonospacedFont(11, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    // A fixed policy makes a layout follow `sizeHint` exactly, so each change of text has to
    // announce a new geometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &VornVirtualMemoryHeaderPill::activate);
    relabel();
}

void VornVirtualMemoryHeaderPill::setSummary(const VornVirtualMemorySummary &summary)
{
    if (summary != summary_) {
        summary_ = summary;
        relabel();
    }
}

void VornVirtualMemoryHeaderPill::setLanguage(VornLanguage language)
{
    if (language != language_) {
        language_ = language;
        relabel();
    }
}

// The order of the tests decides: warning pressure with the expansion active gives violet, while
// critical pressure gives the danger colour either way. A level other than these two words counts
// as calm.
QColor VornVirtualMemoryHeaderPill::statusColor(const VornVirtualMemorySummary &summary)
{
    if (summary.pressureLevel == "critical") {
        return VornGlassTokens::danger();
    }
    if (summary.isVornRAMVirtualExpansionActive()) {
        return VornGlassTokens::accentViolet();
    }
    if (summary.pressureLevel == "warning") {
        return VornGlassTokens::warning();
    }
    return VornGlassTokens::accentCyan();
}

// The badge text follows a colon when there is one. In English, a badge "X" gives "VM: X" and an
// empty badge gives "VM ON".
QString VornVirtualMemoryHeaderPill::title(const VornVirtualMemorySummary &summary, VornLanguage language)
{
    const QString name = qText(vornText("VM", "Sanal Bellek", language));
    const auto badge = summary.compactBadgeText();
    return badge.empty() ? name + QStringLiteral(" ON") : name + QStringLiteral(": ") + qText(badge);
}

QString VornVirtualMemoryHeaderPill::symbolName(const VornVirtualMemorySummary &summary)
{
    return summary.isVornRAMVirtualExpansionActive() ? QStringLiteral("externaldrive.badge.timemachine")
                                                     : QStringLiteral("memorychip");
}

void VornVirtualMemoryHeaderPill::relabel()
{
    setText(title(summary_, language_));
    setAccessibleName(text());
    setToolTip(qText(vornText("Virtual Memory active — click to open VornRAM",
                              "Sanal Bellek aktif — VornRAM ile yönetmek için tıklayın", language_)));
    updateGeometry();
    // The pressure can change while the title stays the same. `setText` does nothing for an equal
    // text, so the new colour needs this repaint.
    update();
}

// A handler set by the host replaces the default action and runs at once on the calling thread.
void VornVirtualMemoryHeaderPill::activate()
{
    if (onTap_) {
        onTap_();
        return;
    }
    // Finding the program asks the session bus and may start it.
    vornRunInBackground([] { VornSuiteCatalog::launch(VornSuiteApp::vornRAM); });
}

// Adds up the parts that `paintEvent` lays out and rounds up, so that a fraction of a pixel does
// not cut the title short. A title 40.2 wide gives 6 + 5 + 11 + 5 + 40.2 + 18 = 85.2, hence 86.
QSize VornVirtualMemoryHeaderPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal width = dotSide + spacing + symbolSide + spacing + metrics.horizontalAdvance(text());
    const qreal height = std::max(metrics.height(), symbolSide);
    return {static_cast<int>(std::ceil(width + 2 * horizontalInset)),
            static_cast<int>(std::ceil(height + 2 * verticalInset))};
}

void VornVirtualMemoryHeaderPill::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor status = statusColor(summary_);
    const QRectF bounds = rect();
    // Keyboard focus shows in the border, as on the kit's other buttons.
    paintVornGlassShape(painter, bounds, bounds.height() / 2, vornOpacity(status, 0.2),
                        hasFocus() ? VornGlassTokens::accentCyan() : vornOpacity(status, 0.45));
    // Set after the capsule is painted, so a press dims the dot, symbol and title but not the
    // background or border.
    if (isDown()) {
        painter.setOpacity(0.78);
    }
    const qreal middle = bounds.center().y();
    qreal x = horizontalInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(status);
    painter.drawEllipse(QRectF(x, middle - dotSide / 2, dotSide, dotSide));
    x += dotSide + spacing;
    const int side = static_cast<int>(symbolSide);
    painter.drawPixmap(
        QPointF(x, middle - side / 2.0),
        vornSymbolPixmap(symbolName(summary_).toStdString(), QSize(side, side), status, devicePixelRatioF()));
    x += symbolSide + spacing;
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    // The dot was drawn without a pen, and text drawn that way would not show.
    painter.setPen(status);
    // The title gets what is left up to the right inset. At a width of 86 that is 86 - 9 - 36 =
    // 41, enough for 40.2; a narrower pill ends the title in an ellipsis.
    const QRectF textRect(x, 0, bounds.width() - horizontalInset - x, bounds.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace vorn
