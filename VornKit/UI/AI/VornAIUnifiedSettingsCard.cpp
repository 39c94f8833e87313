#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"

#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/UI/AI/VornAIModelCatalogStoreSignals.h"
#include "VornKit/UI/AI/VornAIModelListView.h"
#include "VornKit/UI/Credits/VornAppBudgetEditorBlock.h"
#include "VornKit/UI/Credits/VornAppBudgetSummaryBlock.h"
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Glass/VornButtonBase.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;

constexpr double accountMaxAgeSeconds = 300;
constexpr qreal sectionPadding = Metrics::spacing2xl + 2; // the account and quick-pick cards
constexpr qreal disclosurePadding = Metrics::spacingXl;
constexpr qreal cardRadius = Metrics::spacing2xl;
constexpr int symbolSide = 12;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

void setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent, bool wrap = false)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    setColor(label, color);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Symbols here only show: the tile or header under them takes the clicks.
VornSymbolLabel *symbolLabel(const char *symbol, int side, const QColor &color, QWidget *parent)
{
    auto *label = new VornSymbolLabel(QString::fromUtf8(symbol), side, color, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

template <typename Layout> Layout *boxOn(QWidget *widget, int spacing)
{
    auto *layout = new Layout(widget);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(spacing);
    return layout;
}

void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

// A button drawn as a glass shape around child labels: the tiles, chips, the disclosure headers and the
// spending-limit toggle. Space presses it when focused; Return never does.
class ShapeButton : public QAbstractButton {
public:
    ShapeButton(qreal radius, QWidget *parent) : QAbstractButton(parent), radius_(radius)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(QColor fill, QColor border)
    {
        fill_ = std::move(fill);
        border_ = std::move(border);
        update();
    }
    QSize sizeHint() const override { return layout() != nullptr ? layout()->totalSizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() != nullptr ? layout()->totalMinimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() != nullptr && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() != nullptr ? layout()->totalHeightForWidth(width) : -1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            painter.setOpacity(Metrics::pressedOpacity);
        }
        const qreal radius = radius_ < 0 ? height() / 2.0 : radius_;
        paintVornGlassShape(painter, QRectF(rect()), radius, fill_, border_);
        if (hasFocus()) {
            paintVornFocusRing(painter, QRectF(rect()), radius);
        }
    }

private:
    qreal radius_;
    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
};

// The filled circle of the account's health.
class HealthDot : public QWidget {
public:
    explicit HealthDot(QWidget *parent) : QWidget(parent) { setFixedSize(9, 9); }
    void setColor(const QColor &color)
    {
        if (color_ != color) {
            color_ = color;
            update();
        }
    }
    const QColor &color() const { return color_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_ = VornGlassTokens::textMuted();
};

QColor healthColor(VornCreditsHealthStatus status)
{
    switch (status) {
    case VornCreditsHealthStatus::disconnected: return VornGlassTokens::textMuted();
    case VornCreditsHealthStatus::healthy: return VornGlassTokens::success();
    case VornCreditsHealthStatus::warning: return VornGlassTokens::warning();
    case VornCreditsHealthStatus::critical: return VornGlassTokens::danger();
    }
    return VornGlassTokens::textMuted();
}

VornCapsuleLabel *capsule(const QFont &font, const QColor &text, const QColor &fill, qreal horizontal, qreal vertical,
                          QWidget *parent)
{
    auto *label = new VornCapsuleLabel(parent);
    VornCapsuleLabel::Look look;
    look.font = font;
    look.textColor = text;
    look.fill = fill;
    look.horizontalInset = horizontal;
    look.verticalInset = vertical;
    label->setLook(look);
    return label;
}

void setCapsuleTint(VornCapsuleLabel *label, const QColor &tint)
{
    VornCapsuleLabel::Look look = label->look();
    if (look.textColor != tint) {
        look.textColor = tint;
        look.fill = vornOpacity(tint, Metrics::tintOpacity);
        label->setLook(look);
    }
}

const std::array<VornAIProvider, 3> providerOrder{VornAIProvider::halvanOnCredits, VornAIProvider::openAI,
                                                  VornAIProvider::ollamaLocal};

// The host of an endpoint for the active chip's tooltip; the text itself when it is no address.
std::string endpointHost(const std::string &endpoint)
{
    const auto url = HttpURL::parse(UnicodeText::trimmed(endpoint));
    return url ? url->host : endpoint;
}

} // namespace

VornAIUnifiedSettingsCard::VornAIUnifiedSettingsCard(VornBinding<VornAIConfig> &config, bool hasSavedAPIKey,
                                                     Actions actions, QColor accent,
                                                     std::optional<VornLanguage> language,
                                                     VornCreditsAccountStore &creditsStore,
                                                     VornAIModelCatalogStore &catalogStore, QWidget *parent)
    : QWidget(parent), config_(config), hasSavedAPIKey_(hasSavedAPIKey), actions_(std::move(actions)),
      accent_(std::move(accent)), languageOverride_(language), creditsStore_(creditsStore), catalogStore_(catalogStore),
      uiState_(new VornAIUnifiedSettingsUIState(this)),
      catalogSignals_(new VornAIModelCatalogStoreSignals(catalogStore, this))
{
    setObjectName("aiUnifiedSettingsCard");
    build();
    // Changes come in bursts (a refresh sets several fields): one redraw after the burst.
    const auto queueRender = [this] {
        if (!renderQueued_) {
            renderQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                renderQueued_ = false;
                render();
            });
        }
    };
    connect(&config_, &VornBindingNotifier::changed, this, queueRender);
    connect(uiState_, &VornLanguageAwareUIState::languageRevisionChanged, this, queueRender);
    connect(catalogSignals_, &VornAIModelCatalogStoreSignals::changed, this,
            [this, queueRender](VornAIModelCatalogStore::Change change) {
                if (change == VornAIModelCatalogStore::Change::isSyncing && waitingForCatalog_ &&
                    !catalogStore_.isSyncing()) {
                    waitingForCatalog_ = false;
                    appearanceRunning_ = false;
                }
                queueRender();
            });
    QPointer<VornAIUnifiedSettingsCard> self(this);
    creditsObserver_ = creditsStore_.addObserver([self, queueRender](VornCreditsAccountStore::Field field) {
        if (self == nullptr) {
            return;
        }
        if (field == VornCreditsAccountStore::Field::isRefreshing && self->waitingForAccount_ &&
            !self->creditsStore_.isRefreshing()) {
            self->waitingForAccount_ = false;
            self->refreshCatalogAfterAccount();
        }
        queueRender();
    });
    render();
}

VornAIUnifiedSettingsCard::~VornAIUnifiedSettingsCard()
{
    creditsStore_.removeObserver(creditsObserver_);
}

QString VornAIUnifiedSettingsCard::t(std::string_view en, std::string_view tr) const
{
    return uiState_->t(en, tr, languageOverride_);
}

VornLanguage VornAIUnifiedSettingsCard::language() const
{
    return VornLanguageAwareUIState::resolvedLanguage(languageOverride_);
}

void VornAIUnifiedSettingsCard::setHasSavedAPIKey(bool saved)
{
    if (hasSavedAPIKey_ != saved) {
        hasSavedAPIKey_ = saved;
        render();
    }
}

void VornAIUnifiedSettingsCard::setLanguage(std::optional<VornLanguage> language)
{
    if (languageOverride_ != language) {
        languageOverride_ = language;
        authBlock_->setLanguage(language);
        budgetSummary_->setLanguage(language);
        budgetEditor_->setLanguage(language);
        render();
    }
}

void VornAIUnifiedSettingsCard::build()
{
    auto *column = boxOn<QVBoxLayout>(this, Metrics::spacingXl);
    column->addWidget(buildCreditsSection());
    column->addWidget(buildQuickPicksSection());
    column->addWidget(buildAllModelsSection());
    column->addWidget(buildOwnKeySection());
    column->addWidget(buildAdvancedSection());
}

QWidget *VornAIUnifiedSettingsCard::buildCreditsSection()
{
    auto *content = new QWidget;
    auto *column = boxOn<QVBoxLayout>(content, Metrics::spacingXl);

    auto *header = new QWidget(content);
    auto *headerRow = boxOn<QHBoxLayout>(header, Metrics::spacingM);
    auto *dot = new HealthDot(header);
    dot->setObjectName("aiCardHealthDot");
    healthDot_ = dot;
    headerRow->addWidget(dot, 0, Qt::AlignVCenter);
    creditsTitle_ = textLabel(vornFont(VornTextStyle::headline, QFont::Bold), VornGlassTokens::textPrimary(), header);
    creditsTitle_->setObjectName("aiCardCreditsTitle");
    headerRow->addWidget(creditsTitle_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    refreshButton_ = new VornGlassButton(QString(), false, header);
    refreshButton_->setObjectName("aiCardRefresh");
    refreshButton_->setSymbol("arrow.clockwise");
    refreshButton_->setFont(vornFont(VornTextStyle::caption, QFont::Medium));
    headerRow->addWidget(refreshButton_, 0, Qt::AlignVCenter);
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { creditsStore_.refresh(); });
    notConnected_ = capsule(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textSecondary(),
                            VornGlassTokens::surface2(), Metrics::spacingM + 1, Metrics::spacing2xs + 1, header);
    notConnected_->setObjectName("aiCardNotConnected");
    headerRow->addWidget(notConnected_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    signedInBlock_ = new QWidget(content);
    signedInBlock_->setObjectName("aiCardSignedIn");
    auto *signedIn = boxOn<QVBoxLayout>(signedInBlock_, Metrics::spacingXl);
    auto *balanceRow = new QWidget(signedInBlock_);
    auto *balanceLayout = boxOn<QHBoxLayout>(balanceRow, Metrics::spacingXl);
    auto *amounts = new QWidget(balanceRow);
    auto *amountColumn = boxOn<QVBoxLayout>(amounts, Metrics::spacing2xs + 1);
    auto *amountLine = new QWidget(amounts);
    auto *amountRow = boxOn<QHBoxLayout>(amountLine, Metrics::spacingM);
    balance_ = textLabel(vornFont(VornTextStyle::title2, QFont::Bold), VornGlassTokens::textPrimary(), amountLine);
    balance_->setObjectName("aiCardBalance");
    amountRow->addWidget(balance_, 0, Qt::AlignBaseline);
    dollars_ = textLabel(vornFont(VornTextStyle::callout), VornGlassTokens::textSecondary(), amountLine);
    dollars_->setObjectName("aiCardDollars");
    amountRow->addWidget(dollars_, 0, Qt::AlignBaseline);
    amountRow->addStretch(1);
    amountColumn->addWidget(amountLine);
    email_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), amounts);
    email_->setObjectName("aiCardEmail");
    amountColumn->addWidget(email_);
    balanceLayout->addWidget(amounts, 0, Qt::AlignVCenter);
    balanceLayout->addStretch(1);
    auto *buttons = new QWidget(balanceRow);
    auto *flow = new VornFlowLayout(Metrics::spacingS, Metrics::spacingS, buttons);
    flow->setContentsMargins(QMargins());
    topUp_ = new VornPrimaryButton(QString(), buttons);
    topUp_->setObjectName("aiCardTopUp");
    flow->addWidget(topUp_);
    spending_ = new VornGlassButton(QString(), false, buttons);
    spending_->setObjectName("aiCardSpending");
    flow->addWidget(spending_);
    signOut_ = new VornGlassButton(QString(), false, buttons);
    signOut_->setObjectName("aiCardSignOut");
    flow->addWidget(signOut_);
    balanceLayout->addWidget(buttons, 0, Qt::AlignVCenter);
    connect(topUp_, &QAbstractButton::clicked, this, [this] { creditsStore_.openTopUpPage(language()); });
    connect(spending_, &QAbstractButton::clicked, this, [this] { creditsStore_.openBudgetsPage(language()); });
    connect(signOut_, &QAbstractButton::clicked, this, [this] { creditsStore_.signOut(); });
    signedIn->addWidget(balanceRow);

    budgetSummaryBlock_ = new QWidget(signedInBlock_);
    auto *summaryColumn = boxOn<QVBoxLayout>(budgetSummaryBlock_, Metrics::spacingXl);
    auto *divider = new QFrame(budgetSummaryBlock_);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VornGlassTokens::borderSubtle());
    divider->setPalette(dividerPalette);
    summaryColumn->addWidget(divider);
    budgetSummary_ = new VornAppBudgetSummaryBlock(creditsStore_, languageOverride_, budgetSummaryBlock_);
    summaryColumn->addWidget(budgetSummary_);
    signedIn->addWidget(budgetSummaryBlock_);

    auto *toggle = new ShapeButton(Metrics::radiusLarge, signedInBlock_);
    toggle->setObjectName("aiCardBudgetToggle");
    auto *toggleRow = boxOn<QHBoxLayout>(toggle, Metrics::spacingXs + 1);
    budgetToggleChevron_ = symbolLabel("chevron.right", 10, VornGlassTokens::textMuted(), toggle);
    toggleRow->addWidget(budgetToggleChevron_, 0, Qt::AlignVCenter);
    budgetToggleText_ =
        textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textSecondary(), toggle);
    toggleRow->addWidget(budgetToggleText_, 0, Qt::AlignVCenter);
    toggleRow->addStretch(1);
    budgetToggle_ = toggle;
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        uiState_->showBudgetEditor = !uiState_->showBudgetEditor;
        render();
    });
    signedIn->addWidget(toggle);
    budgetEditor_ = new VornAppBudgetEditorBlock(creditsStore_, languageOverride_, signedInBlock_);
    signedIn->addWidget(budgetEditor_);
    column->addWidget(signedInBlock_);

    signedOutBlock_ = new QWidget(content);
    signedOutBlock_->setObjectName("aiCardSignedOut");
    auto *signedOut = boxOn<QVBoxLayout>(signedOutBlock_, Metrics::spacingXl);
    signedOutIntro_ =
        textLabel(vornFont(VornTextStyle::callout), VornGlassTokens::textSecondary(), signedOutBlock_, true);
    signedOutIntro_->setObjectName("aiCardSignedOutIntro");
    signedOut->addWidget(signedOutIntro_);
    authBlock_ = new VornCreditsAuthBlock(creditsStore_, accent_, languageOverride_, signedOutBlock_);
    signedOut->addWidget(authBlock_);
    column->addWidget(signedOutBlock_);

    creditsError_ =
        new VornSurface(vornOpacity(VornGlassTokens::danger(), Metrics::tintOpacity), Metrics::radiusLarge, content);
    creditsError_->setObjectName("aiCardCreditsError");
    auto *errorRow = boxOn<QHBoxLayout>(creditsError_, Metrics::spacingS);
    errorRow->setContentsMargins(Metrics::spacingM + 1, Metrics::spacingM + 1, Metrics::spacingM + 1,
                                 Metrics::spacingM + 1);
    errorRow->addWidget(symbolLabel("exclamationmark.triangle.fill", 11, VornGlassTokens::warning(), creditsError_), 0,
                        Qt::AlignTop);
    creditsErrorText_ =
        textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textPrimary(), creditsError_, true);
    errorRow->addWidget(creditsErrorText_, 1);
    column->addWidget(creditsError_);

    auto *card = new VornGlassCard(sectionPadding, cardRadius, content, this);
    card->setObjectName("aiCardCredits");
    return card;
}

QWidget *VornAIUnifiedSettingsCard::buildQuickPicksSection()
{
    auto *content = new QWidget;
    auto *column = boxOn<QVBoxLayout>(content, Metrics::spacingL + 1);
    auto *header = new QWidget(content);
    auto *headerRow = boxOn<QHBoxLayout>(header, Metrics::spacingM);
    auto *titles = new QWidget(header);
    auto *titleColumn = boxOn<QVBoxLayout>(titles, Metrics::spacing2xs);
    quickTitle_ = textLabel(vornFont(VornTextStyle::headline, QFont::Bold), VornGlassTokens::textPrimary(), titles);
    quickSubtitle_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), titles, true);
    titleColumn->addWidget(quickTitle_);
    titleColumn->addWidget(quickSubtitle_);
    headerRow->addWidget(titles, 1, Qt::AlignTop);
    activeChip_ =
        capsule(vornFont(VornTextStyle::caption, QFont::DemiBold), accent_, vornOpacity(accent_, Metrics::tintOpacity),
                Metrics::spacingM + 1, Metrics::spacingXs, header);
    activeChip_->setObjectName("aiCardActiveModel");
    headerRow->addWidget(activeChip_, 0, Qt::AlignTop);
    column->addWidget(header);

    auto *grid = new QWidget(content);
    quickGrid_ = new QGridLayout(grid);
    quickGrid_->setContentsMargins(QMargins());
    quickGrid_->setHorizontalSpacing(Metrics::spacingM);
    quickGrid_->setVerticalSpacing(Metrics::spacingM);
    quickGrid_->setColumnStretch(0, 1);
    quickGrid_->setColumnStretch(1, 1);
    const std::array<const char *, 4> names{"aiCardQuickPickAuto", "aiCardQuickPickFast", "aiCardQuickPickBest",
                                            "aiCardQuickPickLocal"};
    for (std::size_t i = 0; i < quickTiles_.size(); ++i) {
        QuickTile &tile = quickTiles_[i];
        auto *button = new ShapeButton(Metrics::radiusLarge + 3, grid);
        button->setObjectName(names[i]);
        button->setMinimumHeight(84);
        auto *tileColumn = boxOn<QVBoxLayout>(button, Metrics::spacingXs + 1);
        tileColumn->setContentsMargins(Metrics::spacingL + 1, Metrics::spacingL + 1, Metrics::spacingL + 1,
                                       Metrics::spacingL + 1);
        auto *top = new QWidget(button);
        top->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *topRow = boxOn<QHBoxLayout>(top, Metrics::spacingS);
        tile.title = textLabel(vornFont(VornTextStyle::control, QFont::DemiBold), VornGlassTokens::textPrimary(), top);
        topRow->addWidget(tile.title, 0, Qt::AlignVCenter);
        topRow->addStretch(1);
        tile.badge = capsule(vornFont(VornTextStyle::caption2, QFont::DemiBold), VornGlassTokens::success(),
                             vornOpacity(VornGlassTokens::success(), Metrics::tintOpacity), Metrics::spacingS + 0.5,
                             Metrics::spacing2xs, top);
        tile.badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        topRow->addWidget(tile.badge, 0, Qt::AlignVCenter);
        tileColumn->addWidget(top);
        tile.description = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), button, true);
        tileColumn->addWidget(tile.description);
        tileColumn->addStretch(1);
        tile.modelName =
            textLabel(vornFont(VornTextStyle::caption2, QFont::Medium), VornGlassTokens::textMuted(), button);
        tileColumn->addWidget(tile.modelName);
        tile.button = button;
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (quickTiles_[i].row) {
                applyModelSelection(*quickTiles_[i].row);
            }
        });
    }
    column->addWidget(grid);
    auto *card = new VornGlassCard(sectionPadding, cardRadius, content, this);
    card->setObjectName("aiCardQuickPicks");
    return card;
}

QAbstractButton *VornAIUnifiedSettingsCard::disclosureHeader(const char *objectName,
                                                             bool VornAIUnifiedSettingsUIState::*flag)
{
    auto *header = new ShapeButton(Metrics::radiusLarge, nullptr);
    header->setObjectName(objectName);
    auto *row = boxOn<QHBoxLayout>(header, Metrics::spacingS + 1);
    auto *chevron = symbolLabel("chevron.right", 11, VornGlassTokens::textSecondary(), header);
    chevron->setObjectName("chevron");
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto *title =
        textLabel(vornFont(VornTextStyle::callout, QFont::DemiBold), VornGlassTokens::textSecondary(), header);
    title->setObjectName("title");
    row->addWidget(title, 1, Qt::AlignVCenter);
    connect(header, &QAbstractButton::clicked, this, [this, flag] {
        uiState_->*flag = !(uiState_->*flag);
        render();
    });
    return header;
}

void VornAIUnifiedSettingsCard::renderDisclosure(QAbstractButton *header, QWidget *content, bool expanded,
                                                 const QString &title)
{
    auto *titleLabel = header->findChild<QLabel *>("title");
    setTextIfChanged(titleLabel, title);
    setColor(titleLabel, expanded ? VornGlassTokens::textPrimary() : VornGlassTokens::textSecondary());
    header->findChild<VornSymbolLabel *>("chevron")->setSymbol(expanded ? "chevron.down" : "chevron.right",
                                                               VornGlassTokens::textSecondary());
    header->setAccessibleName(title);
    content->setVisible(expanded);
    // The frame's gap shows only with the content.
    if (auto *layout = qobject_cast<QVBoxLayout *>(header->parentWidget()->layout())) {
        layout->setSpacing(expanded ? Metrics::spacingXl : Metrics::spacingNone);
    }
}

QWidget *VornAIUnifiedSettingsCard::buildAllModelsSection()
{
    auto *frame = new QWidget;
    auto *column = boxOn<QVBoxLayout>(frame, Metrics::spacingNone);
    allModelsHeader_ = disclosureHeader("aiCardAllModelsHeader", &VornAIUnifiedSettingsUIState::showAllModels);
    allModelsHeader_->setParent(frame);
    column->addWidget(allModelsHeader_);
    allModelsContent_ = new QWidget(frame);
    auto *content = boxOn<QVBoxLayout>(allModelsContent_, Metrics::spacingL);

    auto *searchRow = new QWidget(allModelsContent_);
    auto *searchLayout = boxOn<QHBoxLayout>(searchRow, Metrics::spacingS);
    searchLayout->addWidget(symbolLabel("magnifyingglass", symbolSide, VornGlassTokens::textMuted(), searchRow));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName("aiCardModelSearch");
    vornGlassInputField(*search_, Metrics::radiusLarge + 1);
    searchLayout->addWidget(search_, 1);
    auto *clear = new ShapeButton(-1, searchRow);
    clear->setObjectName("aiCardSearchClear");
    auto *clearRow = boxOn<QHBoxLayout>(clear, 0);
    clearRow->setContentsMargins(Metrics::spacing2xs, Metrics::spacing2xs, Metrics::spacing2xs, Metrics::spacing2xs);
    clearRow->addWidget(symbolLabel("xmark.circle.fill", symbolSide, VornGlassTokens::textMuted(), clear));
    searchClear_ = clear;
    searchLayout->addWidget(clear);
    content->addWidget(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        uiState_->searchQuery = text.toStdString();
        render();
    });
    connect(clear, &QAbstractButton::clicked, this, [this] { search_->clear(); });

    auto *chips = new QWidget(allModelsContent_);
    auto *flow = new VornFlowLayout(Metrics::spacingS, Metrics::spacingS, chips);
    flow->setContentsMargins(QMargins());
    for (std::size_t i = 0; i < filterChips_.size(); ++i) {
        const VornAIModelFilterCategory category = allVornAIModelFilterCategories()[i];
        auto *chip = new ShapeButton(-1, chips);
        chip->setObjectName(QString("aiCardFilter_") + QString::fromUtf8(rawValue(category).data()));
        auto *chipRow = boxOn<QHBoxLayout>(chip, 0);
        chipRow->setContentsMargins(Metrics::spacingL, Metrics::spacingXs, Metrics::spacingL, Metrics::spacingXs);
        auto *label = textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textPrimary(), chip);
        label->setObjectName("title");
        chipRow->addWidget(label);
        flow->addWidget(chip);
        filterChips_[i] = chip;
        connect(chip, &QAbstractButton::clicked, this, [this, category] {
            uiState_->selectedCategory = category;
            render();
        });
    }
    content->addWidget(chips);

    modelList_ = new VornAIModelListView(accent_, allModelsContent_);
    modelList_->setObjectName("aiCardModelList");
    connect(modelList_, &VornAIModelListView::rowPicked, this,
            [this](const VornUnifiedModelRowItem &row) { applyModelSelection(row); });
    content->addWidget(modelList_);
    noModels_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textMuted(), allModelsContent_);
    noModels_->setObjectName("aiCardNoModels");
    noModels_->setContentsMargins(0, Metrics::spacingXl, 0, Metrics::spacingXl);
    content->addWidget(noModels_);
    column->addWidget(allModelsContent_);
    auto *card = new VornGlassCard(disclosurePadding, cardRadius, frame, this);
    card->setObjectName("aiCardAllModels");
    return card;
}

QWidget *VornAIUnifiedSettingsCard::buildOwnKeySection()
{
    auto *frame = new QWidget;
    auto *column = boxOn<QVBoxLayout>(frame, Metrics::spacingNone);
    ownKeyHeader_ = disclosureHeader("aiCardOwnKeyHeader", &VornAIUnifiedSettingsUIState::showOwnKeySection);
    ownKeyHeader_->setParent(frame);
    column->addWidget(ownKeyHeader_);
    ownKeyContent_ = new QWidget(frame);
    auto *content = boxOn<QVBoxLayout>(ownKeyContent_, Metrics::spacingL + 1);

    auto *intro = new QWidget(ownKeyContent_);
    auto *introRow = boxOn<QHBoxLayout>(intro, Metrics::spacingM);
    ownKeyIntro_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), intro, true);
    introRow->addWidget(ownKeyIntro_, 1);
    if (actions_.connectVornMind) {
        connectVornMind_ = new VornGlassButton(QString(), false, intro);
        connectVornMind_->setObjectName("aiCardConnectVornMind");
        connectVornMind_->setSymbol("bolt.fill");
        connectVornMind_->setFont(vornFont(VornTextStyle::caption, QFont::DemiBold));
        introRow->addWidget(connectVornMind_, 0, Qt::AlignVCenter);
        connect(connectVornMind_, &QAbstractButton::clicked, this, [this] { actions_.connectVornMind(); });
    }
    content->addWidget(intro);

    auto *tiles = new QWidget(ownKeyContent_);
    auto *tileRow = boxOn<QHBoxLayout>(tiles, Metrics::spacingM);
    const std::array<const char *, 3> symbols{"sparkles", "key.fill", "desktopcomputer"};
    for (std::size_t i = 0; i < providerTiles_.size(); ++i) {
        ProviderTile &tile = providerTiles_[i];
        auto *button = new ShapeButton(Metrics::radiusLarge + 2, tiles);
        button->setObjectName(QString("aiCardProvider_") + QString::fromUtf8(rawValue(providerOrder[i]).data()));
        auto *tileColumn = boxOn<QVBoxLayout>(button, Metrics::spacingXs);
        tileColumn->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
        auto *top = new QWidget(button);
        top->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *topRow = boxOn<QHBoxLayout>(top, Metrics::spacingS);
        tile.icon = symbolLabel(symbols[i], symbolSide, VornGlassTokens::textSecondary(), top);
        topRow->addWidget(tile.icon);
        topRow->addStretch(1);
        tile.check = symbolLabel("checkmark.circle.fill", symbolSide, accent_, top);
        topRow->addWidget(tile.check);
        tileColumn->addWidget(top);
        tile.title =
            textLabel(vornFont(VornTextStyle::callout, QFont::DemiBold), VornGlassTokens::textPrimary(), button);
        tileColumn->addWidget(tile.title);
        tile.subtitle = textLabel(vornFont(VornTextStyle::caption2), VornGlassTokens::textSecondary(), button);
        tile.subtitle->setObjectName("subtitle");
        tileColumn->addWidget(tile.subtitle);
        tile.button = button;
        tileRow->addWidget(button, 1);
        const VornAIProvider provider = providerOrder[i];
        connect(button, &QAbstractButton::clicked, this, [this, provider] { selectProvider(provider); });
    }
    content->addWidget(tiles);

    keyBlock_ = new QWidget(ownKeyContent_);
    keyBlock_->setObjectName("aiCardKeyBlock");
    auto *keyColumn = boxOn<QVBoxLayout>(keyBlock_, Metrics::spacingS);
    auto *keyHeaderRow = new QWidget(keyBlock_);
    auto *keyHeaderLayout = boxOn<QHBoxLayout>(keyHeaderRow, Metrics::spacingM);
    keyHeader_ =
        textLabel(vornFont(VornTextStyle::caption, QFont::DemiBold), VornGlassTokens::textSecondary(), keyHeaderRow);
    keyHeaderLayout->addWidget(keyHeader_);
    keyHeaderLayout->addStretch(1);
    keySaved_ = textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::success(), keyHeaderRow);
    keySaved_->setObjectName("aiCardKeySaved");
    keyHeaderLayout->addWidget(keySaved_);
    keyColumn->addWidget(keyHeaderRow);
    auto *entry = new QWidget(keyBlock_);
    auto *entryRow = boxOn<QHBoxLayout>(entry, Metrics::spacingM);
    keyField_ = new QLineEdit(entry);
    keyField_->setObjectName("aiCardKeyField");
    keyField_->setEchoMode(QLineEdit::Password);
    vornGlassInputField(*keyField_, Metrics::radiusLarge + 1);
    entryRow->addWidget(keyField_, 1);
    saveKey_ = new VornPrimaryButton(QString(), entry);
    saveKey_->setObjectName("aiCardSaveKey");
    entryRow->addWidget(saveKey_);
    clearKey_ = new VornGlassButton(QString(), false, entry);
    clearKey_->setObjectName("aiCardClearKey");
    entryRow->addWidget(clearKey_);
    keyColumn->addWidget(entry);
    keyFeedback_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::success(), keyBlock_, true);
    keyFeedback_->setObjectName("aiCardKeyFeedback");
    keyColumn->addWidget(keyFeedback_);
    connect(keyField_, &QLineEdit::textChanged, this, [this] { renderOwnKey(); });
    connect(saveKey_, &QAbstractButton::clicked, this, [this] { saveKey(); });
    connect(clearKey_, &QAbstractButton::clicked, this, [this] { clearKey(); });
    content->addWidget(keyBlock_);

    creditsNotice_ = new QWidget(ownKeyContent_);
    creditsNotice_->setObjectName("aiCardCreditsNotice");
    auto *noticeRow = boxOn<QHBoxLayout>(creditsNotice_, Metrics::spacingS);
    creditsNoticeIcon_ = symbolLabel("info.circle", symbolSide, accent_, creditsNotice_);
    noticeRow->addWidget(creditsNoticeIcon_, 0, Qt::AlignVCenter);
    creditsNoticeText_ =
        textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), creditsNotice_, true);
    noticeRow->addWidget(creditsNoticeText_, 1);
    content->addWidget(creditsNotice_);

    column->addWidget(ownKeyContent_);
    auto *card = new VornGlassCard(disclosurePadding, cardRadius, frame, this);
    card->setObjectName("aiCardOwnKey");
    return card;
}

QWidget *VornAIUnifiedSettingsCard::buildAdvancedSection()
{
    auto *frame = new QWidget;
    auto *column = boxOn<QVBoxLayout>(frame, Metrics::spacingNone);
    advancedHeader_ = disclosureHeader("aiCardAdvancedHeader", &VornAIUnifiedSettingsUIState::showAdvancedSettings);
    advancedHeader_->setParent(frame);
    column->addWidget(advancedHeader_);
    advancedContent_ = new QWidget(frame);
    auto *content = boxOn<QVBoxLayout>(advancedContent_, Metrics::spacingL);

    auto *catalogRow = new QWidget(advancedContent_);
    auto *catalogLayout = boxOn<QHBoxLayout>(catalogRow, Metrics::spacingM);
    catalogSummary_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), catalogRow, true);
    catalogSummary_->setObjectName("aiCardCatalogSummary");
    catalogLayout->addWidget(catalogSummary_, 1);
    updateCatalog_ = new VornGlassButton(QString(), false, catalogRow);
    updateCatalog_->setObjectName("aiCardUpdateCatalog");
    updateCatalog_->setSymbol("arrow.triangle.2.circlepath");
    updateCatalog_->setFont(vornFont(VornTextStyle::caption, QFont::Medium));
    catalogLayout->addWidget(updateCatalog_, 0, Qt::AlignVCenter);
    connect(updateCatalog_, &QAbstractButton::clicked, this, [this] { catalogStore_.refresh(true, true); });
    content->addWidget(catalogRow);

    auto *divider = new QFrame(advancedContent_);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VornGlassTokens::borderSubtle());
    divider->setPalette(dividerPalette);
    content->addWidget(divider);

    auto *manual = new QWidget(advancedContent_);
    auto *manualColumn = boxOn<QVBoxLayout>(manual, Metrics::spacingM);
    manualHeading_ =
        textLabel(vornFont(VornTextStyle::caption, QFont::DemiBold), VornGlassTokens::textSecondary(), manual);
    manualColumn->addWidget(manualHeading_);
    const auto fieldRow = [&](QLabel *&label, QLineEdit *&field, const char *name) {
        auto *row = new QWidget(manual);
        auto *layout = boxOn<QHBoxLayout>(row, Metrics::spacingL);
        label = textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textSecondary(), row);
        label->setFixedWidth(72);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        field = new QLineEdit(row);
        field->setObjectName(name);
        vornGlassInputField(*field, Metrics::radiusLarge, Metrics::spacingM + 1, Metrics::spacingS);
        field->setFont(vornMonospacedFont(VornTextStyle::callout));
        layout->addWidget(field, 1);
        manualColumn->addWidget(row);
    };
    fieldRow(endpointLabel_, endpoint_, "aiCardEndpoint");
    fieldRow(modelLabel_, modelID_, "aiCardModelID");
    // Every keystroke goes to the host as typed; it decides when to save.
    connect(endpoint_, &QLineEdit::textEdited, this, [this](const QString &text) {
        VornAIConfig config = config_.get();
        config.endpointURL = text.toStdString();
        config_.set(config);
    });
    connect(modelID_, &QLineEdit::textEdited, this, [this](const QString &text) {
        VornAIConfig config = config_.get();
        config.model = text.toStdString();
        config_.set(config);
    });
    endpointWarning_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::warning(), manual, true);
    endpointWarning_->setObjectName("aiCardEndpointWarning");
    manualColumn->addWidget(endpointWarning_);
    content->addWidget(manual);

    column->addWidget(advancedContent_);
    auto *card = new VornGlassCard(disclosurePadding, cardRadius, frame, this);
    card->setObjectName("aiCardAdvanced");
    return card;
}

void VornAIUnifiedSettingsCard::render()
{
    allRows_ = VornUnifiedCatalogBuilder::buildRows(catalogStore_.document(), catalogStore_.discoveredLocalModels(),
                                                    language());
    filteredRows_.clear();
    for (const auto &row : allRows_) {
        if (row.matches(uiState_->selectedCategory, uiState_->searchQuery)) {
            filteredRows_.push_back(row);
        }
    }
    renderCredits();
    renderQuickPicks();
    renderAllModels();
    renderOwnKey();
    renderAdvanced();
}

void VornAIUnifiedSettingsCard::renderCredits()
{
    const bool signedIn = creditsStore_.isSignedIn();
    const auto &profile = creditsStore_.profile();
    static_cast<HealthDot *>(healthDot_)->setColor(healthColor(creditsStore_.healthStatus()));
    setTextIfChanged(creditsTitle_, t("1. HalvanOn Account (Easiest Way)", "1. HalvanOn Hesabı (En Kolay Yol)"));
    refreshButton_->setVisible(signedIn);
    refreshButton_->setEnabled(!creditsStore_.isRefreshing());
    const QString refreshText = creditsStore_.isRefreshing() ? QStringLiteral("…") : t("Refresh", "Yenile");
    if (refreshButton_->text() != refreshText) {
        refreshButton_->setText(refreshText);
        refreshButton_->updateGeometry();
    }
    notConnected_->setVisible(!signedIn);
    notConnected_->setText(t("Not connected", "Bağlı değil"));

    const bool showAccount = signedIn && profile.has_value();
    signedInBlock_->setVisible(showAccount);
    signedOutBlock_->setVisible(!showAccount);
    if (showAccount) {
        const double unit = profile->creditUnitMicros < 2 ? 1.0 : static_cast<double>(profile->creditUnitMicros);
        setTextIfChanged(balance_, VornCreditsUIFormatter::formatCredits(
                                       static_cast<double>(profile->availableMicros) / unit, language()) +
                                       " " + t("cr", "kr"));
        double dollars = static_cast<double>(profile->availableMicros) / 1'000'000.0;
        if (!std::isfinite(dollars) || dollars < 0) {
            dollars = 0;
        }
        setTextIfChanged(dollars_, QStringLiteral("≈ $%1").arg(dollars, 0, 'f', 2));
        const std::string email = profile->email.value_or("");
        email_->setVisible(!email.empty());
        setTextIfChanged(email_, qs(email));
        using Label = std::tuple<VornButtonBase *, const char *, const char *>;
        const std::array<Label, 3> labels{Label{topUp_, "Top Up ↗", "Kredi Yükle ↗"},
                                          Label{spending_, "Spending ↗", "Harcama Özeti ↗"},
                                          Label{signOut_, "Sign Out", "Çıkış"}};
        for (const auto &[button, en, tr] : labels) {
            const QString text = t(en, tr);
            if (button->text() != text) {
                button->setText(text);
                button->updateGeometry();
            }
        }
        budgetSummaryBlock_->setVisible(!creditsStore_.budgetWarnings().empty() ||
                                        creditsStore_.currentAppBudget().has_value());
        budgetToggleChevron_->setSymbol(uiState_->showBudgetEditor ? "chevron.down" : "chevron.right",
                                        VornGlassTokens::textMuted());
        setTextIfChanged(budgetToggleText_,
                         t("Spending limits & low-balance alerts", "Harcama limiti ve düşük bakiye uyarısı"));
        budgetToggle_->setAccessibleName(budgetToggleText_->text());
        budgetEditor_->setVisible(uiState_->showBudgetEditor);
    }
    // Without the account service's address there is no way in to offer: say how to set it instead of
    // promising what no button can give.
    setTextIfChanged(signedOutIntro_,
                     credits::accountServiceConfigured(creditsStore_)
                         ? t("Use all AI models right away with one account — no API keys or technical setup "
                             "needed.",
                             "API anahtarı veya teknik kurulum gerekmeden tek hesapla tüm AI modellerini "
                             "hemen kullanın.")
                         : qs(credits::accountServiceMissingText(language())));
    const std::string error = creditsStore_.lastError().value_or("");
    creditsError_->setVisible(!error.empty());
    setTextIfChanged(creditsErrorText_, qs(error));
}

void VornAIUnifiedSettingsCard::renderQuickPicks()
{
    const VornAIConfig config = config_.get();
    setTextIfChanged(quickTitle_, t("2. Quick Model Selection", "2. Hızlı Model Seçimi"));
    setTextIfChanged(quickSubtitle_, t("Not sure which to pick? Auto selects the best model for each task.",
                                       "Emin değilseniz Otomatik seçeneği sizin için en uygun modeli seçer."));
    activeChip_->setText(t("Active", "Aktif") + ": " + qs(VornAIModelSelection::activeLabel(allRows_, config.model)));
    activeChip_->setToolTip(vornPlainToolTip(t("Endpoint", "Uç Nokta") + ": " + qs(endpointHost(config.endpointURL))));

    const VornAIQuickPicks picks = VornAIModelSelection::quickPicks(allRows_);
    struct Texts {
        std::string_view titleEn, titleTr, badgeEn, badgeTr, descriptionEn, descriptionTr;
        QColor tint;
    };
    const bool localInstalled = picks.local && picks.local->isInstalledLocally;
    const std::array<Texts, 4> texts{{
        {"Auto", "Otomatik", "Recommended", "Önerilen",
         "Picks fast models for simple tasks and strong models for complex ones.",
         "Basit işlerde hızlı, zor işlerde güçlü modeli sizin yerinize kendi seçer.", VornGlassTokens::success()},
        {"Fast & Economical", "Hızlı & Ekonomik", "Everyday", "Günlük",
         "Great for summaries, quick answers, and everyday tasks.",
         "Özetleme, hızlı yanıtlar ve günlük kullanım için ideal.", VornGlassTokens::accentCyan()},
        {"Most Capable", "En Güçlü", "Detailed", "Detaylı",
         "Best for deep analysis, coding, and complex multi-step work.",
         "Detaylı analiz, kodlama ve karmaşık görevler için.", accent_},
        localInstalled
            ? Texts{"Free (Local)", "Ücretsiz (Yerel)", "Ready locally", "Yerelde hazır",
                    "Runs right on this computer with zero credits.",
                    "Kredi harcamadan doğrudan bilgisayarınızda çalışır.", VornGlassTokens::success()}
            : Texts{"Free (Local)", "Ücretsiz (Yerel)", "Offline", "Çevrimdışı",
                    "Runs free on this computer when Ollama is open.",
                    "Ollama kuruluysa kredi harcamadan bilgisayarınızda ücretsiz çalışır.", VornGlassTokens::success()},
    }};
    const std::array<const std::optional<VornUnifiedModelRowItem> *, 4> rows{&picks.automatic, &picks.fast, &picks.best,
                                                                             &picks.local};
    int cell = 0;
    for (std::size_t i = 0; i < quickTiles_.size(); ++i) {
        QuickTile &tile = quickTiles_[i];
        tile.row = *rows[i];
        quickGrid_->removeWidget(tile.button);
        tile.button->setVisible(tile.row.has_value());
        if (!tile.row) {
            continue;
        }
        quickGrid_->addWidget(tile.button, cell / 2, cell % 2); // an absent pick leaves no gap
        ++cell;
        const bool selected = VornAIModelSelection::isRowSelected(*tile.row, config.model);
        setTextIfChanged(tile.title, t(texts[i].titleEn, texts[i].titleTr));
        tile.badge->setText(selected ? "✓ " + t("Selected", "Seçili") : t(texts[i].badgeEn, texts[i].badgeTr));
        setCapsuleTint(tile.badge, selected ? VornGlassTokens::success() : texts[i].tint);
        setTextIfChanged(tile.description, t(texts[i].descriptionEn, texts[i].descriptionTr));
        setTextIfChanged(tile.modelName, qs(tile.row->displayName));
        tile.button->setAccessibleName(tile.title->text() + " · " + tile.modelName->text());
        static_cast<ShapeButton *>(tile.button)
            ->setLook(selected ? vornOpacity(accent_, Metrics::tintOpacity) : VornGlassTokens::surface1(),
                      selected ? vornOpacity(accent_, 0.8) : VornGlassTokens::borderSubtle());
    }
}

void VornAIUnifiedSettingsCard::renderAllModels()
{
    const QString count = QString::number(allRows_.size());
    renderDisclosure(allModelsHeader_, allModelsContent_, uiState_->showAllModels,
                     t("Browse & search all models (", "Tüm modelleri gör ve ara (") + count +
                         t(" models)", " model)"));
    search_->setPlaceholderText(
        t("Search models (ChatGPT, Claude, Gemini, free…)", "Model ara (ChatGPT, Claude, Gemini, ücretsiz…)"));
    searchClear_->setVisible(!search_->text().isEmpty());
    searchClear_->setToolTip(t("Clear", "Temizle"));
    searchClear_->setAccessibleName(searchClear_->toolTip());
    for (std::size_t i = 0; i < filterChips_.size(); ++i) {
        const VornAIModelFilterCategory category = allVornAIModelFilterCategories()[i];
        const bool selected = category == uiState_->selectedCategory;
        auto *chip = static_cast<ShapeButton *>(filterChips_[i]);
        auto *label = chip->findChild<QLabel *>("title");
        setTextIfChanged(label, qs(title(category, language())));
        label->setFont(vornFont(VornTextStyle::caption, selected ? QFont::DemiBold : QFont::Medium));
        setColor(label, selected ? QColor(0, 0, 0, 230) : VornGlassTokens::textPrimary());
        chip->setLook(selected ? accent_ : VornGlassTokens::surface2(),
                      selected ? QColor(Qt::transparent) : VornGlassTokens::borderSubtle());
        chip->setAccessibleName(label->text());
        chip->setChecked(selected);
    }
    const std::string model = config_.get().model;
    modelList_->listModel().setRows(
        filteredRows_,
        [&model](const VornUnifiedModelRowItem &row) { return VornAIModelSelection::isRowSelected(row, model); },
        language());
    modelList_->setVisible(!filteredRows_.empty());
    noModels_->setVisible(filteredRows_.empty());
    setTextIfChanged(noModels_, t("No models match this filter.", "Bu filtreyle eşleşen model bulunamadı."));
}

QString VornAIUnifiedSettingsCard::creditsTileSubtitle() const
{
    if (!VornCreditsGateway::isServiceConfigured()) {
        return t("Not configured", "Ayarlanmamış");
    }
    const auto host = VornCreditsGateway::shownPortalHost();
    return host ? QString::fromStdString(*host) : t("HalvanOn account", "HalvanOn hesabı");
}

void VornAIUnifiedSettingsCard::renderOwnKey()
{
    const VornAIConfig config = config_.get();
    renderDisclosure(
        ownKeyHeader_, ownKeyContent_, uiState_->showOwnKeySection,
        t("Use my own API key / provider (Optional)", "Kendi API anahtarımı kullanmak istiyorum (İsteğe bağlı)"));
    setTextIfChanged(ownKeyIntro_, t("Choose whether to use HalvanOn Credits, your own API key, or local Ollama.",
                                     "HalvanOn kredisi yerine kendi API anahtarınızı veya yerel Ollama motorunu "
                                     "seçebilirsiniz."));
    if (connectVornMind_ != nullptr && connectVornMind_->text() != t("Connect VornMind", "VornMind Bağla")) {
        connectVornMind_->setText(t("Connect VornMind", "VornMind Bağla"));
        connectVornMind_->updateGeometry();
    }
    const std::array<std::pair<QString, QString>, 3> tileTexts{{
        {t("HalvanOn Credits", "HalvanOn Kredisi"), creditsTileSubtitle()},
        {t("Own API Key", "Kendi Anahtarım"), t("OpenAI / Compatible", "OpenAI / Uyumlu")},
        {t("Local Ollama", "Yerel Ollama"), t("Free · Offline", "Ücretsiz · Çevrimdışı")},
    }};
    for (std::size_t i = 0; i < providerTiles_.size(); ++i) {
        ProviderTile &tile = providerTiles_[i];
        const bool selected = config.provider == providerOrder[i];
        setTextIfChanged(tile.title, tileTexts[i].first);
        setTextIfChanged(tile.subtitle, tileTexts[i].second);
        tile.icon->setSymbol(tile.icon->symbol(), selected ? accent_ : VornGlassTokens::textSecondary());
        tile.check->setVisible(selected);
        tile.button->setAccessibleName(tileTexts[i].first);
        static_cast<ShapeButton *>(tile.button)
            ->setLook(selected ? VornGlassTokens::surface3() : VornGlassTokens::surface1(),
                      selected ? vornOpacity(accent_, 0.85) : VornGlassTokens::borderSubtle());
    }

    keyBlock_->setVisible(config.provider == VornAIProvider::openAI);
    setTextIfChanged(keyHeader_, t("API Key (system keyring)", "API Anahtarı (sistem anahtarlığı)"));
    keySaved_->setVisible(hasSavedAPIKey_);
    setTextIfChanged(keySaved_, "✓ " + t("Saved securely", "Güvenle kayıtlı"));
    keyField_->setPlaceholderText(hasSavedAPIKey_ ? t("Saved in the keyring — enter a new key to replace…",
                                                      "Anahtarlıkta kayıtlı — değiştirmek için yeni anahtar girin…")
                                                  : QStringLiteral("sk-…"));
    if (saveKey_->text() != t("Save Key", "Kaydet")) {
        saveKey_->setText(t("Save Key", "Kaydet"));
        saveKey_->updateGeometry();
    }
    saveKey_->setEnabled(!UnicodeText::trimmed(keyField_->text().toStdString()).empty());
    clearKey_->setVisible(hasSavedAPIKey_ && static_cast<bool>(actions_.clearAPIKey));
    if (clearKey_->text() != t("Clear", "Temizle")) {
        clearKey_->setText(t("Clear", "Temizle"));
        clearKey_->updateGeometry();
    }
    using Feedback = VornAIUnifiedSettingsUIState::KeyFeedback;
    const Feedback feedback = uiState_->apiKeyFeedback;
    keyFeedback_->setVisible(feedback != Feedback::none);
    switch (feedback) {
    case Feedback::none: break;
    case Feedback::saved: setTextIfChanged(keyFeedback_, t("API key saved.", "API anahtarı kaydedildi.")); break;
    case Feedback::removed: setTextIfChanged(keyFeedback_, t("API key removed.", "API anahtarı silindi.")); break;
    case Feedback::saveFailed:
        setTextIfChanged(keyFeedback_, t("Could not save the API key.", "API anahtarı kaydedilemedi."));
        break;
    case Feedback::removeFailed:
        setTextIfChanged(keyFeedback_, t("Could not remove the API key.", "API anahtarı silinemedi."));
        break;
    }
    setColor(keyFeedback_, feedback == Feedback::saveFailed || feedback == Feedback::removeFailed
                               ? VornGlassTokens::danger()
                               : VornGlassTokens::success());

    creditsNotice_->setVisible(config.provider == VornAIProvider::halvanOnCredits);
    if (creditsStore_.isSignedIn()) {
        creditsNoticeIcon_->setSymbol("checkmark.seal.fill", VornGlassTokens::success());
        setTextIfChanged(creditsNoticeText_, t("Connected automatically with your HalvanOn account.",
                                               "HalvanOn hesabınızla otomatik olarak çalışır."));
    } else {
        creditsNoticeIcon_->setSymbol("info.circle", accent_);
        setTextIfChanged(creditsNoticeText_, t("Sign in to HalvanOn above — no separate API key needed.",
                                               "Yukarıdan HalvanOn hesabınıza giriş yapın — ayrıca API anahtarı "
                                               "gerekmez."));
    }
}

void VornAIUnifiedSettingsCard::renderAdvanced()
{
    const VornAIConfig config = config_.get();
    renderDisclosure(advancedHeader_, advancedContent_, uiState_->showAdvancedSettings,
                     t("Advanced settings (Catalog sync & manual endpoint)",
                       "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)"));
    QString summary = qs(catalogStore_.document().catalogVersion) + " · " + QString::number(allRows_.size()) + " " +
                      t("models", "model") + " · " + QString::number(catalogStore_.discoveredLocalModels().size()) +
                      " " + t("local installed", "yerel yüklü");
    const bool syncing = catalogStore_.isSyncing();
    // Without a catalog address the bundled list stays; the card says how to set one rather than offer a sync.
    const bool remote = catalogStore_.registry()->hasRemoteCatalog();
    if (!remote) {
        summary += QStringLiteral("\n") +
                   t("No address is configured for the model catalog. Set HALVANON_AI_MODELS_URL in the "
                     "environment (or com.halvanon.aiModelsURL in the settings) to update the list.",
                     "Model kataloğu için bir adres ayarlanmamış. Listeyi güncellemek için ortamda "
                     "HALVANON_AI_MODELS_URL değişkenini (ya da ayarlarda com.halvanon.aiModelsURL anahtarını) "
                     "ayarlayın.");
    }
    setTextIfChanged(catalogSummary_, summary);
    updateCatalog_->setVisible(remote);
    updateCatalog_->setEnabled(!syncing && remote);
    const QString updateText = t("Update Model List", "Model Listesini Güncelle"); // disabled while a sync runs
    if (updateCatalog_->text() != updateText) {
        updateCatalog_->setText(updateText);
        updateCatalog_->updateGeometry();
    }
    setTextIfChanged(manualHeading_, t("Manual Endpoint & Model Override", "Manuel Uç Nokta & Model Ayarı"));
    setTextIfChanged(endpointLabel_, t("Endpoint", "Uç Nokta"));
    setTextIfChanged(modelLabel_, t("Model ID", "Model Kimliği"));
    endpoint_->setPlaceholderText(qs(defaultEndpoint(config.provider)));
    modelID_->setPlaceholderText(QString::fromUtf8(defaultModel(config.provider).data()));
    if (endpoint_->text() != qs(config.endpointURL)) {
        endpoint_->setText(qs(config.endpointURL));
    }
    if (modelID_->text() != qs(config.model)) {
        modelID_->setText(qs(config.model));
    }
    const bool exposes = VornAIModelSelection::wouldExposeSecret(config);
    endpointWarning_->setVisible(exposes);
    setTextIfChanged(endpointWarning_,
                     config.provider == VornAIProvider::halvanOnCredits
                         ? t("This address is plain http to another computer: your HalvanOn token will not be sent "
                             "there.",
                             "Bu adres başka bir bilgisayara şifresiz http: HalvanOn jetonunuz oraya gönderilmez.")
                         : t("This address is plain http to another computer: your API key will not be sent there.",
                             "Bu adres başka bir bilgisayara şifresiz http: API anahtarınız oraya gönderilmez."));
}

void VornAIUnifiedSettingsCard::applyModelSelection(const VornUnifiedModelRowItem &row)
{
    config_.set(VornAIModelSelection::applyModelSelection(row, config_.get(), catalogStore_.document(),
                                                          VornCreditsAccountManager::resolvedGatewayURL()));
}

void VornAIUnifiedSettingsCard::selectProvider(VornAIProvider provider)
{
    uiState_->apiKeyFeedback = VornAIUnifiedSettingsUIState::KeyFeedback::none;
    uiState_->selectedCategory =
        VornAIModelSelection::categoryForProvider(provider, !catalogStore_.discoveredLocalModels().empty());
    config_.set(VornAIModelSelection::providerSelection(provider));
    render();
}

void VornAIUnifiedSettingsCard::saveKey()
{
    const std::string key(UnicodeText::trimmed(keyField_->text().toStdString()));
    if (key.empty() || !actions_.saveAPIKey) {
        return;
    }
    QPointer<VornAIUnifiedSettingsCard> self(this);
    actions_.saveAPIKey(key, [self](bool saved) {
        if (self == nullptr) {
            return;
        }
        using Feedback = VornAIUnifiedSettingsUIState::KeyFeedback;
        self->uiState_->apiKeyFeedback = saved ? Feedback::saved : Feedback::saveFailed;
        if (saved) {
            self->keyField_->clear(); // a key that did not reach the keyring stays typed
        }
        self->render();
    });
}

void VornAIUnifiedSettingsCard::clearKey()
{
    if (!actions_.clearAPIKey) {
        return;
    }
    QPointer<VornAIUnifiedSettingsCard> self(this);
    actions_.clearAPIKey([self](bool removed) {
        if (self == nullptr) {
            return;
        }
        using Feedback = VornAIUnifiedSettingsUIState::KeyFeedback;
        self->uiState_->apiKeyFeedback = removed ? Feedback::removed : Feedback::removeFailed;
        if (removed) {
            self->keyField_->clear();
        }
        self->render();
    });
}

void VornAIUnifiedSettingsCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startAppearanceRefresh();
}

// The account first, then the catalog with the local servers: one after the other, never both at once. A
// showing while the last one's refreshes still run adds nothing.
void VornAIUnifiedSettingsCard::startAppearanceRefresh()
{
    if (appearanceRunning_) {
        return;
    }
    appearanceRunning_ = true;
    QPointer<VornAIUnifiedSettingsCard> self(this);
    creditsStore_.refreshIfStale(accountMaxAgeSeconds, [self] {
        if (self == nullptr) {
            return;
        }
        if (self->creditsStore_.isRefreshing()) {
            self->waitingForAccount_ = true; // someone else's refresh: the catalog waits for its end
            return;
        }
        self->refreshCatalogAfterAccount();
    });
}

void VornAIUnifiedSettingsCard::refreshCatalogAfterAccount()
{
    catalogStore_.refresh(false, true);
    if (catalogStore_.isSyncing()) {
        waitingForCatalog_ = true;
    } else {
        appearanceRunning_ = false;
    }
}

} // namespace vorn
