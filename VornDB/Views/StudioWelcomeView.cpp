#include "VornDB/Views/StudioWelcomeView.h"

#include "VornKit/UI/Emblems/VornBrandMark.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

vorn::VornGlassButton *glassButton(const char *objectName, const char *symbol, QWidget *parent)
{
    auto *button = new vorn::VornGlassButton(QString(), false, parent);
    button->setObjectName(objectName);
    button->setSymbol(symbol);
    return button;
}

} // namespace

StudioWelcomeView::StudioWelcomeView(DBStudioViewModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName("welcomeView");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Metrics::spacing6xl, Metrics::spacing6xl, Metrics::spacing6xl, Metrics::spacing6xl);
    layout->setSpacing(Metrics::spacing3xl);
    layout->addStretch(1);

    auto *mark = new vorn::VornBrandMark(56, vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), this);
    mark->setObjectName("welcomeBrandMark");
    layout->addWidget(mark, 0, Qt::AlignHCenter);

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
    // Wraps within 520 points; the centre is always wider while nothing is connected.
    subtitle_->setFixedWidth(520);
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
    for (QWidget *button : {static_cast<QWidget *>(newConnection_), static_cast<QWidget *>(discover_),
                            static_cast<QWidget *>(openFile_), static_cast<QWidget *>(newSQLite_)}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(newConnection_, &QAbstractButton::clicked, this, [this] {
        model_.setEditingConnection(std::nullopt);
        model_.setShowConnectionEditorSheet(true);
    });
    connect(discover_, &QAbstractButton::clicked, this, [this] {
        model_.discovery().setShowDiscoverySheet(true);
        model_.discovery().runLocalDiscovery();
    });
    connect(openFile_, &QAbstractButton::clicked, this, [this] { model_.discovery().presentOpenSQLitePanel(); });
    connect(newSQLite_, &QAbstractButton::clicked, this, [this] { model_.discovery().presentCreateNewSQLitePanel(); });
    connect(&model_.context(), &StudioContext::settingsChanged, this, [this] { retranslate(); });
    retranslate();
}

void StudioWelcomeView::retranslate()
{
    title_->setText(
        studioText(model_.context(), "VornDB Multi-Engine Database Studio", "VornDB Çoklu Motor Veritabanı Stüdyosu"));
    subtitle_->setText(studioText(model_.context(),
                                  "Native SQLite, Redis (RESP2/RESP3), PostgreSQL, MySQL & DuckDB with Safe Staged "
                                  "Edits, ER Diagrams, SSH Tunnels & Private AI SQL.",
                                  "Yerel SQLite, Redis (RESP2/RESP3), PostgreSQL, MySQL ve DuckDB; Güvenli Değişiklik "
                                  "Önizleme, ER Diyagramları, SSH Tünelleri ve Gizli AI SQL."));
    // A wrapped label of fixed width asks its layout for no more than one line by itself.
    subtitle_->setMinimumHeight(subtitle_->heightForWidth(subtitle_->width()));
    newConnection_->setText(studioText(model_.context(), "New Connection", "Yeni Bağlantı"));
    discover_->setText(studioText(model_.context(), "Discover Local / VornServe", "Yerel / VornServe Keşfet"));
    openFile_->setText(studioText(model_.context(), "Open File\u2026", "Dosya Aç\u2026"));
    newSQLite_->setText(studioText(model_.context(), "New SQLite\u2026", "Boş SQLite\u2026"));
}

} // namespace vorndb
