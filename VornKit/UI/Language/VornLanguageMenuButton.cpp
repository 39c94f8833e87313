/*
 * Draws a capsule button with a globe and a language code, and fills its menu. A choice goes to
 * state_ together with onSelect_; the button does not change language_ itself, but waits for the
 * owner to call setLanguage, which renews the label and moves the check marks. The entries are
 * rebuilt each time the menu is about to show, after state_ has synced, so the marks match the
 * state at that moment.
 */
#include "VornKit/UI/Language/VornLanguageMenuButton.h"

#include "VornKit/Qt/VornQtText.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace vorn {
namespace {

constexpr qreal paddingX = VornGlassMetrics::spacingM;
constexpr qreal paddingY = VornGlassMetrics::spacingXs;
constexpr qreal gap = VornGlassMetrics::spacingXs;

} // namespace

VornLanguageMenuButton::VornLanguageMenuButton(VornLanguage language, OnSelect onSelect, QWidget *parent)
    : QToolButton(parent), language_(language), onSelect_(std::move(onSelect)), menu_(new QMenu(this))
{
    setObjectName(QStringLiteral("vornLanguageMenuButton"));
    menu_->setObjectName(QStringLiteral("vornLanguageMenu"));
    setMenu(menu_);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(vornSymbolIcon("globe"));
    setFont(vornFont(VornTextStyle::caption, QFont::DemiBold));
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Syncing comes first because rebuildMenu reads from state_ which entry to check.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        state_.syncFromDefaults();
        rebuildMenu();
    });
    relabel();
    // Fills the menu once up front, so setLanguage has entries to mark before the first opening.
    rebuildMenu();
}

QSize VornLanguageMenuButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The globe is as tall as the font's rounded ascent: 10.6 gives 11 pixels. paintEvent repeats
    // this sum, so both must change together.
    const qreal globe = std::round(metrics.ascent());
    return {static_cast<int>(std::ceil(globe + gap + metrics.horizontalAdvance(text()) + 2 * paddingX)),
            static_cast<int>(std::ceil(metrics.height() + 2 * paddingY))};
}

// The capsule of the glass look, drawn here rather than by the desktop's style: the globe in the text's
// colour, then the short code.
void VornLanguageMenuButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it dims capsule, globe and text alike. Disabled wins over
    // pressed.
    if (!isEnabled()) {
        painter.setOpacity(VornGlassMetrics::disabledOpacity);
    } else if (isDown()) {
        painter.setOpacity(VornGlassMetrics::pressedOpacity);
    }
    const QRectF area(rect());
    const qreal radius = area.height() / 2;
    paintVornGlassShape(painter, area, radius, underMouse() ? VornGlassTokens::surface3() : VornGlassTokens::surface2(),
                        VornGlassTokens::borderSubtle());
    if (hasFocus()) {
        paintVornFocusRing(painter, area, radius);
    }
    const QFontMetricsF metrics(font());
    const int globe = static_cast<int>(std::round(metrics.ascent()));
    const QRectF inner = area.adjusted(paddingX, 0, -paddingX, 0);
    const qreal content = globe + gap + metrics.horizontalAdvance(text());
    // Centres globe and text as one group: 44 pixels of content in 60 start 8 in. Content wider
    // than the room starts at the padding instead of running out to the left.
    const qreal left = inner.left() + std::max<qreal>(0, (inner.width() - content) / 2);
    painter.drawPixmap(
        QPointF(left, std::round(area.center().y() - globe / 2.0)),
        vornSymbolPixmap("globe", QSize(globe, globe), VornGlassTokens::textPrimary(), devicePixelRatioF()));
    painter.setFont(font());
    painter.setPen(VornGlassTokens::textPrimary());
    painter.drawText(QRectF(left + globe + gap, area.top(), inner.right() - left - globe - gap, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// The menu is rebuilt when it opens; here only the marks move, as the owner may call this from
// inside an entry's action.
void VornLanguageMenuButton::setLanguage(VornLanguage language)
{
    language_ = language;
    relabel();
    const QString current = qText(language_.rawValue());
    for (QAction *action : menu_->actions()) {
        // Skips the separator, which is not checkable. While the system is followed its own entry
        // carries the mark, whatever the language: with "pt-BR" current, "system" is checked and
        // "pt-BR" is not.
        if (action->isCheckable()) {
            action->setChecked(state_.isFollowingSystem() ? action->objectName() == QLatin1String("system")
                                                          : action->objectName() == current);
        }
    }
}

void VornLanguageMenuButton::relabel()
{
    const QString title = QString::fromStdString(VornLanguagePickerState::languageTitle(language_));
    setText(QString::fromStdString(language_.shortCode()));
    // The width follows the code's length, so going from "EN" to "PT-PT" needs a new layout.
    updateGeometry();
    setToolTip(title);
    setAccessibleName(title);
}

void VornLanguageMenuButton::rebuildMenu()
{
    // Clearing deletes the menu's own actions, so this must not run from inside one of them. The
    // group is no action and would outlive the clearing, one more for each opening, hence the
    // delete; on the first call it is null, which delete accepts.
    menu_->clear();
    delete group_;
    group_ = new QActionGroup(menu_);
    group_->setExclusive(true);
    const auto add = [&](const QString &label, const QString &id, bool checked, auto choose) {
        QAction *action = menu_->addAction(label);
        // setLanguage finds an entry again by this name, so it has to be "system" or the
        // language's raw value.
        action->setObjectName(id);
        action->setCheckable(true);
        action->setChecked(checked);
        group_->addAction(action);
        // triggered comes from a user's choice and not from setChecked, so moving the marks does
        // not choose a language.
        connect(action, &QAction::triggered, this, choose);
    };
    add(QString::fromStdString(VornLanguagePickerState::systemEntryLabel(language_)), QStringLiteral("system"),
        state_.isFollowingSystem(), [this] { state_.chooseSystem(onSelect_); });
    menu_->addSeparator();
    for (const VornLanguage entry : VornLanguage::sortedCases()) {
        // The language's entry is checked only when the system is not followed, which keeps to one
        // mark in the exclusive group.
        add(QString::fromStdString(entry.displayName()), qText(entry.rawValue()),
            !state_.isFollowingSystem() && entry == language_,
            [this, entry] { state_.chooseLanguage(entry, onSelect_); });
    }
}

} // namespace vorn
