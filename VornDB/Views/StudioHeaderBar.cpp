/*
 * Builds the studio's top bar once and then keeps it in step with the view model. The constructor
 * lays out the fixed widgets, connects the model's signals and calls retranslate(), which fills in
 * the first texts and states. Connection changes go through refreshConnection(), which redraws the
 * capsule and passes on to the mode buttons. Both of those parts are rebuilt by comparing a stored
 * text key with a fresh one, so an unrelated signal leaves their widgets alone. Clicks write to
 * the model, and the pressed look of a button follows when the model's signal comes back.
 */
#include "VornDB/Views/StudioHeaderBar.h"

#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Feedback/VornVersionAndLogsView.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// The connection's name, cut with an ellipsis at 180 points so the tags after it keep their size.
class ConnectionNameLabel : public QWidget {
public:
    // The whole name is kept for the accessible name and for name(); only the painted text is cut.
    // The font is set here because the size hint and the cut are both measured with font().
    explicit ConnectionNameLabel(QString name, QWidget *parent = nullptr) : QWidget(parent), name_(std::move(name))
    {
        setObjectName("connectionName");
        setAccessibleName(name_);
        setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QString &name() const { return name_; }
    // Cut to the width the widget has now, so the result follows a resize and nothing has to be
    // stored.
    QString shownText() const { return QFontMetricsF(font()).elidedText(name_, Qt::ElideRight, width()); }
    QSize sizeHint() const override
    {
        // Rounded up, since a width cut down to a whole number could put an ellipsis on a name
        // that fits. An advance of 92.3 gives 93, and one of 240.7 gives the maximum of 180.
        const QFontMetricsF metrics(font());
        return {std::min(Roles::headerNameMaximumWidth, static_cast<int>(std::ceil(metrics.horizontalAdvance(name_)))),
                static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    }

private:
    QString name_;
};

// The tag for a read-only connection. It replaces the shape drawn behind the text with a capsule
// of its own.
class ReadOnlyTag : public DBTagLabel {
public:
    explicit ReadOnlyTag(QWidget *parent = nullptr)
        : DBTagLabel("RO", vorn::VornGlassTokens::textSecondary(), 5, parent)
    {
        setObjectName("readOnlyTag");
    }

protected:
    void paintShape(QPainter &painter, const QRectF &rect) const override
    {
        QPainterPath capsule;
        // A radius of half the height makes both ends full half circles at any font size.
        capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.fillPath(capsule, vorn::VornGlassTokens::surface2());
    }
};

// The active connection's capsule: a surface capsule with a subtle border inside its edge.
class ConnectionCapsule : public QWidget {
public:
    explicit ConnectionCapsule(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName("connectionCapsule");
        // Fixed in both directions, so the capsule stays as wide as its contents ask and the bar's
        // spare width goes to the spacer.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(Metrics::spacingM, Metrics::spacingXs, Metrics::spacingM, Metrics::spacingXs);
        layout->setSpacing(Metrics::spacingS);
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(capsule, vorn::VornGlassTokens::surface1());
        constexpr qreal line = Metrics::borderThin;
        const QRectF inner = area.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.setPen(QPen(vorn::VornGlassTokens::borderSubtle(), line));
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
};

// The dot in front of the connection's name. Its colour never varies: rebuildCapsule() makes one
// only while there is an active connection.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(Roles::statusDotSide, Roles::statusDotSide);
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vorn::VornGlassTokens::success());
        painter.drawEllipse(QRectF(rect()));
    }
};

// Empties a layout for a rebuild. A layout item does not own its widget, so the two are freed
// separately: the widget through discardWidget(), which defers the deletion, and the item at once.
// takeAt(0) returns null when the layout is empty, which ends the loop.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            discardWidget(widget);
        }
        delete item;
    }
}

// Widgets added to a parent that is already shown stay hidden until they are shown themselves.
void showAddedWidgets(QLayout *layout)
{
    for (int index = 0; index < layout->count(); ++index) {
        if (QWidget *widget = layout->itemAt(index)->widget()) {
            widget->show();
        }
    }
}

// A plain container with a horizontal layout and no margins. The parent owns it, and callers reach
// the layout through layout().
QWidget *row(int spacing, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(spacing);
    return widget;
}

// A button with a symbol and no text. Its tooltip and accessible name come later from
// retranslate(), because they depend on the language.
vorn::VornGlassButton *toolButton(const char *objectName, const char *symbol, QWidget *parent)
{
    auto *button = new vorn::VornGlassButton(QString(), false, parent);
    button->setObjectName(objectName);
    button->setSymbol(symbol);
    return button;
}

} // namespace

// The bar keeps a reference to the model, so the model must outlive it. Widgets are added from
// left to right, and all of them must exist before retranslate() runs at the end, because it
// reaches nearly every one through its member pointer.
StudioHeaderBar::StudioHeaderBar(DBStudioViewModel &model, QColor accent, QWidget *parent)
    : vorn::VornUnifiedHeaderBar(Metrics::headerHeight, Metrics::headerSidePadding, Metrics::headerVerticalPadding,
                                 vorn::vornOpacity(Qt::black, Metrics::shadeOpacity), parent),
      model_(model), accent_(std::move(accent))
{
    setObjectName("studioHeaderBar");
    QHBoxLayout *layout = contentLayout();
    layout->setSpacing(Metrics::spacingL);

    QWidget *product = row(Metrics::spacingM, this);
    auto *mark = new vorn::VornBrandMark(Roles::windowMarkSide,
                                         vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), product);
    mark->setObjectName("brandMark");
    product->layout()->addWidget(mark);
    auto *name = studioLabel("VornDB", vorn::vornFont(vorn::VornTextStyle::title3, QFont::Bold), Qt::white, product);
    name->setObjectName("productName");
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    product->layout()->addWidget(name);
    const auto version = vorn::VornAppVersion::current("1.0.0", "100");
    versionBadge_ = new vorn::VornVersionBadgeButton("VornDB", version, &model_.context().logger(),
                                                     vorn::VornProductPalette::deepIndigo, model_.context().language(),
                                                     false, true, product);
    product->layout()->addWidget(versionBadge_);
    layout->addWidget(product);

    // Starts empty. refreshConnection() fills it and hides it while nothing is connected, and a
    // hidden widget takes no room in the layout.
    capsule_ = new ConnectionCapsule(this);
    layout->addWidget(capsule_);

    connecting_ = row(Roles::lineItemGap, this);
    connecting_->setObjectName("connectingStatus");
    spinner_ = new vorn::VornActivitySpinner(accent_, Roles::spinnerSide, connecting_);
    spinner_->setObjectName("connectingSpinner");
    connecting_->layout()->addWidget(spinner_);
    statusText_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), accent_, connecting_);
    statusText_->setObjectName("connectionStatusText");
    connecting_->layout()->addWidget(statusText_);
    layout->addWidget(connecting_);

    // Takes up the spare width, so what was added before it stays at the left and what comes after
    // it sits at the right.
    layout->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Left empty here: which buttons belong in it depends on the workspace set, so
    // refreshModeButtons() fills it.
    modeButtons_ = row(Metrics::spacingXs, this);
    modeButtons_->setObjectName("modeButtons");
    layout->addWidget(modeButtons_);

    QWidget *tools = row(Metrics::spacingS, this);
    discover_ = new vorn::VornGlassButton(QString(), false, tools);
    discover_->setObjectName("discoverButton");
    discover_->setSymbol("dot.radiowaves.left.and.right");
    tools->layout()->addWidget(discover_);
    inspectorToggle_ = toolButton("inspectorToggle", "sidebar.right", tools);
    tools->layout()->addWidget(inspectorToggle_);
    // The shared account's balance; it refreshes a stale account when it comes on screen.
    credits_ =
        new vorn::VornCreditsHeaderPill(model_.ai().creditsAccount(), accent_, model_.context().language(), tools);
    tools->layout()->addWidget(credits_);
    settings_ = toolButton("settingsButton", "gearshape.fill", tools);
    tools->layout()->addWidget(settings_);
    quickAccess_ = toolButton("quickAccessButton", "cylinder.split.1x2", tools);
    tools->layout()->addWidget(quickAccess_);
    layout->addWidget(tools);

    // The sheet's flag is raised first and the scan is started after it, both on the discovery
    // model.
    connect(discover_, &QAbstractButton::clicked, this, [this] {
        model_.discovery().setShowDiscoverySheet(true);
        model_.discovery().runLocalDiscovery();
    });
    // Only the flag is flipped here. The button's active look follows through
    // inspectorPaneChanged, so it is also right when something else opens or closes the pane.
    connect(inspectorToggle_, &QAbstractButton::clicked, this,
            [this] { model_.setShowInspectorPane(!model_.showInspectorPane()); });
    connect(settings_, &QAbstractButton::clicked, this, [this] { model_.setShowSettingsSheet(true); });

    // A state change can alter both what is connected and whether an attempt is running, so both
    // parts are read again.
    connect(&model_.connections(), &StudioConnections::connectionStateChanged, this, [this] {
        refreshConnection();
        refreshConnecting();
    });
    // An edit to the active connection, such as a new name, arrives here and changes the capsule's
    // key.
    connect(&model_.connections(), &StudioConnections::connectionsChanged, this, [this] { refreshConnection(); });
    connect(&model_.context(), &StudioContext::workspaceModeChanged, this, [this] { refreshActiveStates(); });
    connect(&model_, &DBStudioViewModel::inspectorPaneChanged, this, [this] { refreshActiveStates(); });
    connect(&model_.context(), &StudioContext::settingsChanged, this, [this] { retranslate(); });
    // The first fill: texts, capsule, connecting status and mode buttons all come from this one
    // call.
    retranslate();
}

// Runs at construction and after any settings change, not only one of language, so it must be
// harmless to repeat. The mode buttons are re-titled on the way, through refreshConnection() and
// refreshModeButtons().
void StudioHeaderBar::retranslate()
{
    discover_->setText(studioText(model_.context(), "Discover", "Keşfet"));
    discover_->setToolTip(studioText(model_.context(), "Scan Local Ports & VornServe .env (Ctrl+Shift+D)",
                                     "Yerel Portlar & VornServe .env Tara (Ctrl+Shift+D)"));
    inspectorToggle_->setToolTip(
        studioText(model_.context(), "Toggle Row/JSON Inspector", "Satır/JSON İnceleyiciyi Aç/Kapat"));
    // A button with only a symbol has no text to be read out, so the tooltip serves as its
    // accessible name. It must be set first, since it is read back here.
    inspectorToggle_->setAccessibleName(inspectorToggle_->toolTip());
    settings_->setToolTip(studioText(model_.context(), "Settings (Ctrl+,)", "Ayarlar (Ctrl+,)"));
    settings_->setAccessibleName(settings_->toolTip());
    quickAccess_->setToolTip(
        studioText(model_.context(), "Quick Access (Ctrl+Shift+K)", "Hızlı Erişim (Ctrl+Shift+K)"));
    quickAccess_->setAccessibleName(quickAccess_->toolTip());
    credits_->setLanguage(model_.context().language());
    versionBadge_->setLanguage(model_.context().language());
    refreshConnection();
    // The status text is read again from the model, in case its wording depends on the settings.
    refreshConnecting();
}

// Brings everything that depends on the active connection up to date. The key must hold every
// value rebuildCapsule() shows: a value drawn there but left out of the key would stay stale after
// a change.
void StudioHeaderBar::refreshConnection()
{
    const auto active = model_.connections().activeConnection();
    const auto tunnel = active ? model_.connections().activeTunnelForCurrentConnection() : std::nullopt;
    // Rebuilt only when what it shows changes: none of it is in words of the interface language.
    const QString key = !active ? QString()
                                : QString::fromStdString(active->id.uuidString() + "/" + active->name + "/" +
                                                         std::string(rawValue(active->engine)) + "/" +
                                                         std::string(rawValue(active->environment))) +
                                      (active->readOnly ? "/ro" : "/rw") +
                                      (tunnel ? QStringLiteral("/%1").arg(tunnel->localPort) : QString());
    capsule_->setVisible(active.has_value());
    // A read-only connection tunnelled through local port 5433 has a key ending in "/ro/5433".
    // When the tunnel goes the key ends in "/ro", so the capsule is rebuilt without its SSH tag.
    // With no active connection the rebuild always runs and just leaves the capsule empty.
    if (key != capsuleKey_ || !active) {
        capsuleKey_ = key;
        rebuildCapsule();
    }
    const auto set = model_.workspaceSet();
    // The toggle needs a connection, a workspace set and a set that has an inspector. The order
    // matters, because an empty set must not be dereferenced.
    inspectorToggle_->setVisible(active && set && hasInspector(*set));
    refreshModeButtons();
}

// Discards the old contents and reads the connection afresh, so it takes no arguments. The order
// of the calls is the order on screen; the read-only and SSH tags come last because either may be
// absent.
void StudioHeaderBar::rebuildCapsule()
{
    const auto active = model_.connections().activeConnection();
    QLayout *capsule = capsule_->layout();
    clearLayout(capsule);
    if (active) {
        capsule->addWidget(new StatusDot(capsule_));
        capsule->addWidget(new ConnectionNameLabel(QString::fromStdString(active->name), capsule_));
        capsule->addWidget(new DBEnginePill(active->engine, capsule_));
        capsule->addWidget(new DBEnvironmentBadge(active->environment, capsule_));
        if (active->readOnly) {
            capsule->addWidget(new ReadOnlyTag(capsule_));
        }
        if (const auto tunnel = model_.connections().activeTunnelForCurrentConnection()) {
            // "SSH:" and the tunnel's local port.
            auto *tag = sshTag(QStringLiteral("SSH:%1").arg(tunnel->localPort), accent_, capsule_);
            tag->setObjectName("sshTunnelLabel");
            capsule->addWidget(tag);
        }
    }
    showAddedWidgets(capsule);
}

// The spinner and the text are children of one row, so hiding the row hides both. The text is
// updated even while the row is hidden, which keeps it current for the next time it shows.
void StudioHeaderBar::refreshConnecting()
{
    connecting_->setVisible(model_.connections().isConnecting());
    statusText_->setText(QString::fromStdString(model_.connections().connectionStatusText()));
}

// Makes a button and records it in modes_, but leaves adding it to the layout to the caller. The
// row owns the button as its parent.
vorn::VornGlassButton *StudioHeaderBar::modeButton(WorkspaceMode mode, const char *symbol, const QString &title)
{
    auto *button = new vorn::VornGlassButton(QString(), false, modeButtons_);
    vorn::setVornButtonText(*button, title);
    button->setObjectName("modeButton-" + qText(rawValue(mode)));
    button->setSymbol(symbol);
    button->setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold));
    // The click only asks for the mode. The active look changes in refreshActiveStates() once
    // workspaceModeChanged arrives.
    connect(button, &QAbstractButton::clicked, this, [this, mode] { model_.context().setWorkspaceMode(mode); });
    // A plain pointer that owns nothing, so the map has to be cleared whenever the buttons are
    // discarded.
    modes_[mode] = button;
    return button;
}

// Shows the buttons that fit the current workspace set and hides the row when there is none. Each
// call ends with the right titles and active button, whether or not the buttons were rebuilt, as
// long as a set exists.
void StudioHeaderBar::refreshModeButtons()
{
    // Rebuilt only when the set of buttons changes, so a focused button keeps its focus; a language
    // change re-titles them in place.
    const auto set = model_.workspaceSet();
    const QString key = !set ? QString() : qText(rawValue(*set));
    modeButtons_->setVisible(set.has_value());
    // Moving between two connections with the same set ends here and keeps the buttons. So does
    // the first call without a set, as both keys are then empty.
    if (key == modeKey_) {
        retitleModeButtons();
        refreshActiveStates();
        return;
    }
    modeKey_ = key;
    clearLayout(modeButtons_->layout());
    // The discarded buttons are about to be deleted. Entries left here would have
    // refreshActiveStates() and retitleModeButtons() use dangling pointers.
    modes_.clear();
    if (!set) {
        return;
    }
    QLayout *layout = modeButtons_->layout();
    // The SQL mode serves both kinds of workspace but is titled "CLI" for Redis. Titles that are
    // the same in both languages are given here; the empty ones are filled in by
    // retitleModeButtons() below.
    if (*set == WorkspaceSet::redis) {
        layout->addWidget(modeButton(WorkspaceMode::redis, "bolt.horizontal.circle", "Redis"));
        layout->addWidget(modeButton(WorkspaceMode::sql, "terminal", "CLI"));
    } else {
        layout->addWidget(modeButton(WorkspaceMode::data, "tablecells", QString()));
        layout->addWidget(modeButton(WorkspaceMode::sql, "terminal", "SQL"));
        layout->addWidget(modeButton(WorkspaceMode::structureER, "point.3.connected.trianglepath.dotted", QString()));
    }
    retitleModeButtons();
    showAddedWidgets(layout);
    refreshActiveStates();
}

// Handles only the titles that differ between the languages. A mode without a button is skipped,
// so for a Redis workspace both calls do nothing.
void StudioHeaderBar::retitleModeButtons()
{
    const auto retitle = [this](WorkspaceMode mode, std::string_view en, std::string_view tr) {
        if (const auto found = modes_.find(mode); found != modes_.end()) {
            const QString title = studioText(model_.context(), en, tr);
            if (found->second->text() != title) {
                vorn::setVornButtonText(*found->second, title);
            }
        }
    };
    retitle(WorkspaceMode::data, "Data", "Veri");
    retitle(WorkspaceMode::structureER, "Structure & ER", "Yapı & ER");
}

// At most one mode button ends up active, since each mode has one entry in the map. None does when
// the current mode has no button in this set.
void StudioHeaderBar::refreshActiveStates()
{
    for (const auto &[mode, button] : modes_) {
        button->setActive(mode == model_.context().workspaceMode());
    }
    inspectorToggle_->setActive(model_.showInspectorPane());
}

} // namespace vorndb
