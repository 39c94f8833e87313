/*
 * Small building blocks shared by the studio's views: text helpers, styled labels and tags, a
 * divider and a scrolling sheet body. The functions that make widgets give them to the parent
 * passed in, so callers do not delete them.
 */
#include "VornDB/Views/StudioViewParts.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

void applyScriptWell(QPlainTextEdit &text)
{
    // The style sheet takes alpha from 0 to 255, so an opacity of 0.4 becomes 102. The border
    // colour is written with its alpha, which a plain RGB name would lose. Any style sheet set on
    // the editor before is replaced.
    constexpr qreal scriptWell = Metrics::wellOpacity;
    text.setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, %1); color: white; "
                                      "border: 1px solid %2; border-radius: 10px; }")
                           .arg(qRound(scriptWell * 255))
                           .arg(vorn::VornGlassTokens::borderSubtle().name(QColor::HexArgb)));
}

// The language is chosen at the time of the call, so a view has to ask again after a change of
// settings.
QString studioText(const StudioContext &context, std::string_view en, std::string_view tr)
{
    return QString::fromStdString(context.t(en, tr));
}

QString qText(std::string_view text)
{
    return vorn::qText(text);
}

// Takes a widget off the screen and out of its parent at once but deletes it later, from the event
// loop. That lets a widget be discarded while one of its own signals is still being handled.
void discardWidget(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QLabel *studioLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // names, paths and server messages are shown, never read as markup
    label->setText(text);
    label->setFont(font);
    // Starts from the label's own palette so that only the text colour changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Adds room at the top for accented capitals that rise above the font's ascent and would otherwise
// be clipped.
QLabel *studioCapitalsTitle(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = studioLabel(text, font, color, parent);
    // The top of the bounds is negative above the baseline, hence the minus sign. A top of -15.2
    // gives 16 after rounding up; with an ascent of 14 the margin is 2, and with 18 it is 0.
    // Measuring fixed letters gives every title in one font the same margin.
    const qreal reach = -QFontMetricsF(font).tightBoundingRect(QStringLiteral("ÂÇĞİÖŞÜ")).top();
    const int room = static_cast<int>(std::ceil(reach)) - QFontMetrics(font).ascent();
    label->setContentsMargins(Metrics::spacingNone, std::max(room, 0), Metrics::spacingNone, Metrics::spacingNone);
    return label;
}

vorn::VornCapsuleLabel *sshTag(const QString &text, const QColor &accent, QWidget *parent)
{
    auto *tag = new vorn::VornCapsuleLabel(parent);
    vorn::VornCapsuleLabel::Look look;
    look.font = vorn::vornMonospacedFont(vorn::VornTextStyle::caption2, QFont::Bold);
    look.textColor = accent;
    look.fill = vorn::vornOpacity(accent, Metrics::tintOpacity);
    look.horizontalInset = Metrics::spacingS;
    look.verticalInset = Metrics::spacing2xs;
    look.symbol = QStringLiteral("lock.shield.fill");
    // Sized from the font's ascent so the symbol matches the text, which is why the font is set
    // first.
    look.symbolSide = std::round(QFontMetricsF(look.font).ascent());
    look.spacing = Metrics::spacingXs;
    tag->setLook(look);
    tag->setText(text);
    return tag;
}

// The orientation is the direction of the line: its thickness is fixed at 1 and its length grows
// with the layout.
StudioDivider::StudioDivider(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void StudioDivider::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), vorn::VornGlassTokens::borderSubtle());
}

// Returns the scroll area to place and the layout to fill with cards.
StudioSheetBody studioSheetBody(const QString &objectName, int inset, int spacing, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the cards keep their width when the content grows past the visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *cards = new QVBoxLayout(page);
    cards->setContentsMargins(inset, inset, inset, inset);
    cards->setSpacing(spacing);
    // The scroll area takes ownership of the page. The layout has to be in place before this call,
    // or the page may not show.
    scroll->setWidget(page);
    return {scroll, cards};
}

} // namespace vorndb
