/*
 * Draws the tray popover: a header with the current connection or the number of saved ones, a row
 * per saved connection or a discovery button when there are none, and two actions below. render()
 * discards the whole content and builds it again whenever the connections or the settings report a
 * change, so no row is ever updated in place. Clicks first open the studio through the callback
 * and then ask the connections or the discovery to act. The label and button classes paint their
 * own text, cutting it to the width they get, which lets the popover keep its fixed width.
 */
#include "VornDB/Views/MenuBarDBPopoverView.h"

#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

// A one-line label that cuts its text with an ellipsis instead of widening the popover.
class ElidedLabel : public QLabel {
public:
    // Sets the colour through the palette, which is where paintEvent() reads it back.
    ElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText); // a connection's name is text, never markup
        setText(text);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        // Ignored makes the layout disregard the text's width, so a long name takes the room there
        // is and asks for no more.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Zero width lets the label shrink to nothing; the height stays QLabel's own, so the line is
    // not squeezed.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Only the drawing is shortened: text() keeps the full string, and a wider label shows
        // more of it at the next paint.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A plain button drawing its own label. The focus ring shows once the keyboard moved the focus here, not
// for the focus the popover hands its first row when it opens.
class PlainRowButton : public QAbstractButton {
public:
    // Takes the width on offer but keeps the height of sizeHint(), which the derived rows compute
    // from their contents.
    explicit PlainRowButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // Only Tab and Shift+Tab count as the keyboard here. A click, or the focus coming back
        // when the window is activated again, leaves the ring off until the next Tab.
        showsFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        showsFocus_ = false;
        QAbstractButton::focusOutEvent(event);
    }

    // To be called first in a derived paintEvent(): it fills the whole shape and would cover
    // anything drawn earlier. The opacity and antialiasing it sets stay on the painter, so the
    // content drawn afterwards dims along with the background while the button is pressed.
    void paintBackground(QPainter &painter, qreal radius, const QColor &fill)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? Metrics::pressedOpacity : 1.0);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, fill);
        if (hasFocus() && showsFocus_) {
            vorn::paintVornFocusRing(painter, QRectF(rect()), radius);
        }
    }

private:
    bool showsFocus_ = false;
};

// One saved connection: state dot, engine pill, name, environment badge.
class ConnectionRow : public PlainRowButton {
public:
    // Keeps its own copy of the profile and the active flag, fixed for the row's life; a change
    // reaches the screen through render(), which makes new rows.
    ConnectionRow(const DatabaseConnectionProfile &profile, bool active, QWidget *parent)
        : PlainRowButton(parent), profile_(profile), active_(active)
    {
        setText(QString::fromStdString(profile.name));
        setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold));
        setAccessibleName(text());
        setProperty("active", active); // the highlight, readable from outside
    }

    QSize sizeHint() const override
    {
        // The tallest of pill, badge and text decides the height. With 18, 16 and 14.5 and a
        // paddingY of 6 that is 18 + 12 = 30; a fraction is rounded up so that nothing is cut off.
        const qreal content = std::max({QSizeF(DBEnginePill::sizeFor(profile_.engine)).height(),
                                        QSizeF(DBEnvironmentBadge::sizeFor(profile_.environment)).height(),
                                        QFontMetricsF(font()).height()});
        return {vorn::VornGlassRoles::popoverRowWidth, static_cast<int>(std::ceil(content + 2 * paddingY))};
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        paintBackground(painter, vorn::VornGlassMetrics::radiusLarge,
                        active_ ? vorn::vornOpacity(DBVisualStyle::accent(), Metrics::tintStrong)
                                : vorn::VornGlassTokens::surface1());
        // Laid out from both ends: x moves right past the dot and the pill, the badge is set
        // against the right edge, and the name gets what is left between them.
        const QRectF inner = QRectF(rect()).adjusted(paddingX, paddingY, -paddingX, -paddingY);
        const qreal middle = inner.center().y();
        qreal x = inner.left();

        // The active row has the success colour; the others show their environment's tone, faded,
        // so the active one stands out.
        const QColor dot = active_
                               ? vorn::VornGlassTokens::success()
                               : vorn::vornOpacity(DBEnvironmentBadge::toneOf(profile_.environment), Metrics::tintEdge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        constexpr qreal dotSide = vorn::VornGlassRoles::smallDotSide;
        painter.drawEllipse(QRectF(x, middle - dotSide / 2, dotSide, dotSide));
        x += dotSide + spacing;

        const QSizeF pill = QSizeF(DBEnginePill::sizeFor(profile_.engine));
        // The top is rounded to a whole pixel, since the middle of a row can fall on a half and
        // blur the pill's edges. The badge below is treated the same way.
        DBEnginePill::paint(painter, QPointF(x, std::round(middle - pill.height() / 2)), profile_.engine);
        x += pill.width() + spacing;

        const QSizeF badge = QSizeF(DBEnvironmentBadge::sizeFor(profile_.environment));
        const qreal badgeLeft = inner.right() - badge.width();
        DBEnvironmentBadge::paint(painter, QPointF(badgeLeft, std::round(middle - badge.height() / 2)),
                                  profile_.environment);

        // With x at 90, the badge at 220 and a gap of 8, the name gets 122. If pill and badge
        // leave no room the difference turns negative and the width becomes 0, so the name gives
        // way and the badge stays whole.
        const QRectF name(x, inner.top(), std::max<qreal>(0, badgeLeft - spacing - x), inner.height());
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, name.width()));
    }

private:
    static constexpr qreal paddingX = vorn::VornGlassRoles::popoverRowInsetX;
    static constexpr qreal paddingY = vorn::VornGlassRoles::popoverRowInsetY;
    static constexpr qreal spacing = vorn::VornGlassRoles::popoverRowGap;
    DatabaseConnectionProfile profile_;
    bool active_;
};

// Shown instead of the rows while nothing is saved.
class DiscoveryButton : public PlainRowButton {
public:
    DiscoveryButton(const QString &text, QWidget *parent) : PlainRowButton(parent)
    {
        vorn::setVornButtonText(*this, text);
        setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold));
        setAccessibleName(text);
    }
    // One line of text plus the padding above and below; the symbol is drawn as high as the text
    // and needs no extra room.
    QSize sizeHint() const override
    {
        return {vorn::VornGlassRoles::popoverRowWidth,
                static_cast<int>(std::ceil(QFontMetricsF(font()).height() + 2 * padding))};
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        paintBackground(painter, vorn::VornGlassRoles::popoverHintRadius, vorn::VornGlassTokens::surface1());
        const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
        // Tying the symbol's side to the font's height keeps the two matched when the font
        // changes.
        const int side = static_cast<int>(std::round(QFontMetricsF(font()).height()));
        // The device pixel ratio is passed along so the symbol is rendered for the screen's real
        // resolution and stays sharp when scaled.
        painter.drawPixmap(QPointF(inner.left(), std::round(inner.center().y() - side / 2.0)),
                           vorn::vornSymbolPixmap("dot.radiowaves.left.and.right", QSize(side, side),
                                                  DBVisualStyle::accent(), devicePixelRatioF()));
        // The text starts after the symbol and a gap, and is elided within what remains of the
        // row.
        const QRectF label = inner.adjusted(side + vorn::VornGlassMetrics::spacingM, 0, 0, 0);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
    }

private:
    static constexpr qreal padding = vorn::VornGlassRoles::popoverHintInset;
};

} // namespace

// Holds references to the context, the connections and the discovery, which must outlive the
// popover. The three signals all lead to render(), and the call at the end makes the first
// content.
MenuBarDBPopoverView::MenuBarDBPopoverView(StudioContext &context, StudioConnections &connections,
                                           StudioDiscovery &discovery, std::function<void()> onOpenStudio,
                                           QWidget *parent)
    : VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), context_(context), connections_(connections),
      discovery_(discovery), onOpenStudio_(std::move(onOpenStudio)), layout_(new QVBoxLayout(this))
{
    setObjectName("trayPopoverView");
    setFixedWidth(popoverWidth);
    // Content shorter than the popover's least height sits in its middle.
    layout_->setContentsMargins(QMargins());
    layout_->setSpacing(Metrics::spacingNone);
    // Two stretches with nothing between them yet: render() inserts the content at index 1, and
    // the stretches then share the spare height above and below it.
    layout_->addStretch(1);
    layout_->addStretch(1);
    connect(&connections_, &StudioConnections::connectionsChanged, this, &MenuBarDBPopoverView::render);
    connect(&connections_, &StudioConnections::connectionStateChanged, this, &MenuBarDBPopoverView::render);
    connect(&context_, &StudioContext::settingsChanged, this, &MenuBarDBPopoverView::render);
    render();
}

// With an active connection this gives its name, a middle dot and the engine's display name;
// otherwise the number of saved connections, worded in the context's language.
QString MenuBarDBPopoverView::subtitle(const StudioContext &context, const StudioConnections &connections)
{
    if (const auto active = connections.activeConnection()) {
        return QString::fromStdString(active->name + " \u00b7 " + std::string(displayName(active->engine)));
    }
    return QString::fromStdString(vorn::vornCountText(static_cast<long long>(connections.connections().size()),
                                                      "saved connection", "saved connections", "kayıtlı bağlantı",
                                                      context.language()));
}

// Watches the rows that render() registers and scrolls the one gaining focus into view. The
// margins of 0 move the list no further than needed. The event itself is not consumed but passed
// to the base class. connectionList_ is null while render() builds and when there are no rows.
bool MenuBarDBPopoverView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && connectionList_ != nullptr) {
        if (auto *row = qobject_cast<QWidget *>(watched)) {
            connectionList_->ensureWidgetVisible(row, 0, 0);
        }
    }
    return VornGroundBackground::eventFilter(watched, event);
}

void MenuBarDBPopoverView::openStudio()
{
    // Calling an empty std::function throws, so a popover made without a callback skips the call.
    if (onOpenStudio_) {
        onOpenStudio_();
    }
}

// Rebuilt whole on every change. Every saved connection has a row; past five they scroll.
void MenuBarDBPopoverView::render()
{
    // On the first call there is nothing to remove. Later the old content must leave the layout
    // first, so that the two stretches are again items 0 and 1 and the insertion at 1 lands
    // between them.
    if (content_ != nullptr) {
        layout_->removeWidget(content_);
        discardWidget(content_);
    }
    // It pointed into the content just discarded. It stays null until the new list is complete,
    // and for good if there are no connections.
    connectionList_ = nullptr;
    content_ = new QWidget(this);
    layout_->insertWidget(1, content_);
    // Read once per build; a new language arrives with settingsChanged and so with a fresh
    // render().
    const auto language = context_.language();
    const auto text = [language](const char *en, const char *tr) {
        return QString::fromStdString(vorn::vornText(en, tr, std::nullopt, language));
    };

    auto *stack = new QVBoxLayout(content_);
    stack->setContentsMargins(Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl);
    stack->setSpacing(Metrics::spacingXl);

    auto *header = new QHBoxLayout;
    header->setSpacing(Metrics::spacingM);
    auto *mark = new vorn::VornBrandMark(vorn::VornGlassRoles::sheetMarkSide,
                                         vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), content_);
    mark->setObjectName("popoverBrandMark");
    header->addWidget(mark, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(Metrics::spacing3xs);
    auto *product =
        new ElidedLabel("VornDB", vorn::vornFont(vorn::VornTextStyle::title3, QFont::Bold), Qt::white, content_);
    product->setObjectName("popoverProductName");
    names->addWidget(product);
    auto *subtitleLabel =
        new ElidedLabel(subtitle(context_, connections_), vorn::vornFont(vorn::VornTextStyle::caption2),
                        vorn::VornGlassTokens::textSecondary(), content_);
    subtitleLabel->setObjectName("popoverSubtitle");
    names->addWidget(subtitleLabel);
    // The stretch gives the two labels the width left by the mark and the tag, and they shorten
    // their text to fit it.
    header->addLayout(names, 1);
    // The tag appears only while a tunnel is open: two tunnels read "2 SSH", none leaves the
    // header without a tag.
    if (const std::size_t tunnels = connections_.activeTunnels().size(); tunnels > 0) {
        auto *tag = sshTag(QString::number(tunnels) + " SSH", DBVisualStyle::accent(), content_);
        tag->setObjectName("popoverSSHTag");
        header->addWidget(tag, 0, Qt::AlignVCenter);
    }
    stack->addLayout(header);

    const auto &connections = connections_.connections();
    if (connections.empty()) {
        auto *discover =
            new DiscoveryButton(text("Discover Local & VornServe DBs", "Yerel & VornServe DB'leri Keşfet"), content_);
        discover->setObjectName("popoverDiscoverButton");
        // The studio is opened first, as the discovery sheet belongs to its window. The sheet only
        // displays results, so whoever raises its flag also has to start the scan, as done here.
        connect(discover, &QAbstractButton::clicked, this, [this] {
            openStudio();
            discovery_.setShowDiscoverySheet(true);
            discovery_.runLocalDiscovery();
        });
        stack->addWidget(discover);
    } else {
        auto *scroll = new QScrollArea(content_);
        scroll->setObjectName("popoverConnectionList");
        scroll->setFrameShape(QFrame::NoFrame);
        // The list follows the width of the scroll area. With the horizontal bar off, long names
        // are therefore elided by their rows instead of scrolling sideways.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Neither the viewport nor the list fills its background, so the popover's ground shows
        // between the rows.
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(QMargins());
        rows->setSpacing(Metrics::spacingXs);
        const auto &activeID = connections_.activeConnectionID();
        int shownHeight = 0;
        for (std::size_t index = 0; index < connections.size(); ++index) {
            const auto &profile = connections[index];
            // The active row is found by id, so of two connections with the same name only the
            // right one lights up. Without an active connection no row does.
            auto *row = new ConnectionRow(profile, activeID && *activeID == profile.id, list);
            row->setObjectName(QString("popoverConnectionRow%1").arg(index));
            // The profile is captured by value: the click comes long after this loop, when a
            // reference into the list of connections may no longer hold.
            connect(row, &QAbstractButton::clicked, this, [this, profile] {
                openStudio();
                connections_.connect(profile);
            });
            // The keyboard walks into rows below the fold: the list follows the focus.
            row->installEventFilter(this);
            rows->addWidget(row);
            // Adds up the rows that are to be visible without scrolling, with a gap before each
            // one but the first. Five rows of 30 with gaps of 4 give 5 * 30 + 4 * 4 = 166, and a
            // sixth adds nothing; two rows give 64.
            if (index < shownConnectionLimit) {
                shownHeight += row->sizeHint().height() + (index > 0 ? rows->spacing() : 0);
            }
        }
        // The scroll area takes over the list, which was made without a parent. The list already
        // has its layout and rows by now.
        scroll->setWidget(list);
        scroll->setFixedHeight(shownHeight);
        // The bar is kept in sight when there are more rows than fit, as a sign that the list goes
        // on. At exactly the limit all rows fit and it stays off.
        if (connections.size() > shownConnectionLimit) {
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        } else {
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        // Set only now, so the event filter never scrolls a list that is still being filled.
        connectionList_ = scroll;
        stack->addWidget(scroll);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(Metrics::spacingM);
    auto *openFile = new vorn::VornGlassButton(text("Open SQLite", "SQLite Aç"));
    openFile->setSymbol("folder");
    openFile->setObjectName("popoverOpenSQLiteButton");
    auto *openStudioButton = new vorn::VornPrimaryButton(text("Open Studio", "Stüdyoyu Aç"));
    openStudioButton->setSymbol("macwindow");
    openStudioButton->setObjectName("popoverOpenStudioButton");
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(openFile), static_cast<QAbstractButton *>(openStudioButton)}) {
        // Ignoring the labels' widths and giving both the same stretch makes the buttons equally
        // wide in either language.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        actions->addWidget(button, 1);
    }
    // Opens the studio before the file panel, in the same order as the other clicks here.
    connect(openFile, &QAbstractButton::clicked, this, [this] {
        openStudio();
        discovery_.presentOpenSQLitePanel();
    });
    connect(openStudioButton, &QAbstractButton::clicked, this, &MenuBarDBPopoverView::openStudio);
    // The buttons were made without a parent; joining the content's layout gives them one, so they
    // go with the content at the next render().
    stack->addLayout(actions);
    // The popover may already be on screen when it is rebuilt, and a child added then does not
    // appear by itself.
    content_->show();
}

} // namespace vorndb
