/*
 * Builds a centred column of brand mark, title, subtitle and four buttons, and turns clicks into
 * calls. The constructor creates the widgets with empty texts; retranslate() fills them in the
 * studio's language, once at the end of construction and again whenever the settings change. A new
 * connection goes to the callback, the other three buttons to the discovery object. The context
 * and the discovery object are held by reference, so both must outlive the view.
 */
#include "VornDB/Views/StudioWelcomeView.h"

#include "VornKit/UI/Emblems/VornBrandMark.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

// The text stays empty here: retranslate() supplies it, so a button added this way needs its own
// line there.
vorn::VornGlassButton *glassButton(const char *objectName, const char *symbol, QWidget *parent)
{
    auto *button = new vorn::VornGlassButton(QString(), false, parent);
    button->setObjectName(objectName);
    button->setSymbol(symbol);
    return button;
}

} // namespace

// `onNewConnection` must hold a callable: the click handler calls it unchecked, and an empty
// std::function throws.
StudioWelcomeView::StudioWelcomeView(StudioContext &context, StudioDiscovery &discovery,
                                     std::function<void()> onNewConnection, QWidget *parent)
    : QWidget(parent), context_(context), discovery_(discovery), onNewConnection_(std::move(onNewConnection))
{
    setObjectName("welcomeView");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Metrics::spacing6xl, Metrics::spacing6xl, Metrics::spacing6xl, Metrics::spacing6xl);
    layout->setSpacing(Metrics::spacing3xl);
    // This stretch and its equal after the buttons share the spare height: 200 points left over
    // put 100 above the content and 100 below.
    layout->addStretch(1);

    auto *mark = new vorn::VornBrandMark(vorn::VornGlassRoles::welcomeMarkSide,
                                         vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), this);
    mark->setObjectName("welcomeBrandMark");
    layout->addWidget(mark, 0, Qt::AlignHCenter);

    // A nested layout gives title and subtitle a spacing of their own, apart from the one between
    // the column's blocks.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Metrics::spacingS);
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::title2, QFont::Bold), Qt::white, this);
    title_->setObjectName("welcomeTitle");
    title_->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title_, 0, Qt::AlignHCenter);
    subtitle_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::callout),
                            vorn::VornGlassTokens::textSecondary(), this);
    subtitle_->setObjectName("welcomeSubtitle");
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setWordWrap(true);
    // The centre is always wider than this while nothing is connected.
    subtitle_->setFixedWidth(vorn::VornGlassRoles::welcomeTextWidth);
    texts->addWidget(subtitle_, 0, Qt::AlignHCenter);
    layout->addLayout(texts);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::spacingL);
    newConnection_ = new vorn::VornPrimaryButton(QString(), this);
    newConnection_->setObjectName("welcomeNewConnection");
    newConnection_->setSymbol("plus.circle.fill");
    discover_ = glassButton("welcomeDiscover", "dot.radiowaves.left.and.right", this);
    openFile_ = glassButton("welcomeOpenFile", "folder", this);
    newSQLite_ = glassButton("welcomeNewSQLite", "cylinder.split.1x2", this);
    buttons->addStretch(1);
    // The casts give the list one element type: the two button classes differ, and the loop could
    // not deduce a type from mixed pointers. The order here is the order on screen, left to right.
    for (QWidget *button : {static_cast<QWidget *>(newConnection_), static_cast<QWidget *>(discover_),
                            static_cast<QWidget *>(openFile_), static_cast<QWidget *>(newSQLite_)}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(newConnection_, &QAbstractButton::clicked, this, [this] { onNewConnection_(); });
    // The sheet is asked for before the search starts, so it does not have to wait for the search
    // to return.
    connect(discover_, &QAbstractButton::clicked, this, [this] {
        discovery_.setShowDiscoverySheet(true);
        discovery_.runLocalDiscovery();
    });
    connect(openFile_, &QAbstractButton::clicked, this, [this] { discovery_.presentOpenSQLitePanel(); });
    connect(newSQLite_, &QAbstractButton::clicked, this, [this] { discovery_.presentCreateNewSQLitePanel(); });
    // This fires for settings other than the language too, so retranslate() must stay harmless to
    // repeat.
    connect(&context_, &StudioContext::settingsChanged, this, [this] { retranslate(); });
    // Comes last: retranslate() writes through the label and button pointers, which have no value
    // until the lines above set them.
    retranslate();
}

void StudioWelcomeView::retranslate()
{
    title_->setText(
        studioText(context_, "VornDB Multi-Engine Database Studio", "VornDB Çoklu Motor Veritabanı Stüdyosu"));
    // The text goes in before the height is measured, because heightForWidth() works on the text
    // now set. The height is taken anew each time, since another language may wrap to a different
    // number of lines.
    subtitle_->setText(studioText(context_,
                                  "Native SQLite, Redis (RESP2/RESP3), PostgreSQL, MySQL & DuckDB with Safe Staged "
                                  "Edits, ER Diagrams, SSH Tunnels & Private AI SQL.",
                                  "Yerel SQLite, Redis (RESP2/RESP3), PostgreSQL, MySQL ve DuckDB; Güvenli Değişiklik "
                                  "Önizleme, ER Diyagramları, SSH Tünelleri ve Gizli AI SQL."));
    // A wrapped label of fixed width asks its layout for no more than one line by itself.
    subtitle_->setMinimumHeight(subtitle_->heightForWidth(subtitle_->width()));
    newConnection_->setText(studioText(context_, "New Connection", "Yeni Bağlantı"));
    discover_->setText(studioText(context_, "Discover Local / VornServe", "Yerel / VornServe Keşfet"));
    openFile_->setText(studioText(context_, "Open File\u2026", "Dosya Aç\u2026"));
    newSQLite_->setText(studioText(context_, "New SQLite\u2026", "Boş SQLite\u2026"));
}

} // namespace vorndb
