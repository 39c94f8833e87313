#include "VornKit/UI/Language/VornLanguageMenuButton.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QActionGroup>
#include <QIcon>
#include <QMenu>

namespace vorn {
namespace {

// The capsule in the glass tokens: primary text on the second surface, with the subtle border.
QString capsuleStyle()
{
    const auto rgba = [](const QColor &color) {
        return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
    };
    return "QToolButton#vornLanguageMenuButton { color: " + rgba(VornGlassTokens::textPrimary()) +
           "; background: " + rgba(VornGlassTokens::surface2()) + "; border: 1px solid " +
           rgba(VornGlassTokens::borderSubtle()) +
           "; border-radius: 11px; padding: 4px 8px; font-size: 11px; font-weight: 600; }"
           "QToolButton#vornLanguageMenuButton::menu-indicator { image: none; width: 0; }";
}

QString qString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

VornLanguageMenuButton::VornLanguageMenuButton(VornLanguage language, OnSelect onSelect, QWidget *parent)
    : QToolButton(parent), language_(language), onSelect_(std::move(onSelect)), menu_(new QMenu(this))
{
    setObjectName(QStringLiteral("vornLanguageMenuButton"));
    menu_->setObjectName(QStringLiteral("vornLanguageMenu"));
    setMenu(menu_);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-locale")));
    setIconSize(QSize(11, 11));
    setAutoRaise(true);
    setStyleSheet(capsuleStyle());
    setSizePolicy(QSizePolicy::Fixed, sizePolicy().verticalPolicy());
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        state_.syncFromDefaults();
        rebuildMenu();
    });
    relabel();
    rebuildMenu();
}

// The menu is rebuilt when it opens; here only the marks move, as the owner may call this from
// inside an entry's action.
void VornLanguageMenuButton::setLanguage(VornLanguage language)
{
    language_ = language;
    relabel();
    const QString current = qString(language_.rawValue());
    for (QAction *action : menu_->actions()) {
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
    setToolTip(title);
    setAccessibleName(title);
}

void VornLanguageMenuButton::rebuildMenu()
{
    menu_->clear();
    delete group_;
    group_ = new QActionGroup(menu_);
    group_->setExclusive(true);
    const auto add = [&](const QString &label, const QString &id, bool checked, auto choose) {
        QAction *action = menu_->addAction(label);
        action->setObjectName(id);
        action->setCheckable(true);
        action->setChecked(checked);
        group_->addAction(action);
        connect(action, &QAction::triggered, this, choose);
    };
    add(QString::fromStdString(VornLanguagePickerState::systemEntryLabel(language_)), QStringLiteral("system"),
        state_.isFollowingSystem(), [this] { state_.chooseSystem(onSelect_); });
    menu_->addSeparator();
    for (const VornLanguage entry : VornLanguage::sortedCases()) {
        add(QString::fromStdString(entry.displayName()), qString(entry.rawValue()),
            !state_.isFollowingSystem() && entry == language_,
            [this, entry] { state_.chooseLanguage(entry, onSelect_); });
    }
}

} // namespace vorn
