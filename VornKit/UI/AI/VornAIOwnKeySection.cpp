/*
 * Builds and refreshes the block in which the user picks HalvanOn credits, an own API key or local
 * Ollama, and in which the own key is typed. The constructor creates the widgets once, mostly
 * without words; render() then sets texts, visibility and colours from the config, the credits
 * store and the UI state, so it has to run after construction and again when one of these changes.
 * A click on a tile does not write the config but emits providerPicked. saveKey() and clearKey()
 * pass the work to callbacks in actions_, store the outcome in uiState_.apiKeyFeedback and emit
 * changed().
 */
#include "VornKit/UI/AI/VornAIOwnKeySection.h"

#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/UI/AI/VornAICardShapeButton.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vorn {

using namespace aicard;
using Roles = VornGlassRoles;

namespace {

// The position in this array ties the parts of a tile together: the symbols in
// buildProviderTiles() and tileTexts in render() use the same index. Index 1, for example, is
// openAI with "key.fill" and "Own API Key". Reordering one list without the others would put the
// wrong words on a provider.
const std::array<VornAIProvider, 3> providerOrder{VornAIProvider::halvanOnCredits, VornAIProvider::openAI,
                                                  VornAIProvider::ollamaLocal};

} // namespace

// The config and the credits store are held by reference, while the accent, actions and texts are
// kept as the section's own members. The constructor does not call render(), so the labels it
// creates stay blank until the first call.
VornAIOwnKeySection::VornAIOwnKeySection(VornBinding<VornAIConfig> &config, VornCreditsAccountStore &creditsStore,
                                         Actions actions, VornAIUnifiedSettingsUIState &uiState, const QColor &accent,
                                         aicard::Texts texts, QWidget *parent)
    : VornAIDisclosureSection("aiCardOwnKeyHeader", &VornAIUnifiedSettingsUIState::showOwnKeySection, uiState, parent),
      config_(config), creditsStore_(creditsStore), actions_(std::move(actions)), accent_(accent),
      texts_(std::move(texts))
{
    setObjectName("aiCardOwnKey");
    auto *content = boxOn<QVBoxLayout>(body(), Metrics::spacingL + 1);

    auto *intro = new QWidget(body());
    auto *introRow = boxOn<QHBoxLayout>(intro, Metrics::spacingM);
    intro_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), intro, true);
    introRow->addWidget(intro_, 1);
    // The button is created only when the action was supplied, which is why its click handler can
    // call the action without testing it. Otherwise connectVornMind_ stays null, and render() has
    // to check for that.
    if (actions_.connectVornMind) {
        connectVornMind_ = new VornGlassButton(QString(), false, intro);
        connectVornMind_->setObjectName("aiCardConnectVornMind");
        connectVornMind_->setSymbol("bolt.fill");
        connectVornMind_->setFont(vornFont(VornTextStyle::caption, QFont::DemiBold));
        introRow->addWidget(connectVornMind_, 0, Qt::AlignVCenter);
        connect(connectVornMind_, &QAbstractButton::clicked, this, [this] { actions_.connectVornMind(); });
    }
    content->addWidget(intro);
    content->addWidget(buildProviderTiles(body()));
    content->addWidget(buildKeyBlock(body()));
    content->addWidget(buildCreditsNotice(body()));
}

// Creates one tile per entry of providerOrder and keeps pointers to its parts in providerTiles_,
// so that render() can restyle them later without rebuilding.
QWidget *VornAIOwnKeySection::buildProviderTiles(QWidget *parent)
{
    auto *tiles = new QWidget(parent);
    auto *tileRow = boxOn<QHBoxLayout>(tiles, Metrics::spacingM);
    const std::array<const char *, 3> symbols{"sparkles", "key.fill", "desktopcomputer"};
    for (std::size_t i = 0; i < providerTiles_.size(); ++i) {
        ProviderTile &tile = providerTiles_[i];
        auto *button = new VornAICardShapeButton(Metrics::radiusLarge + 2, tiles);
        button->setObjectName(QString("aiCardProvider_") + QString::fromUtf8(rawValue(providerOrder[i]).data()));
        auto *tileColumn = boxOn<QVBoxLayout>(button, Metrics::spacingXs);
        tileColumn->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
        auto *top = new QWidget(button);
        // The icon row lies on top of the button. With this attribute mouse events go through the
        // row and its children to the button, so the whole tile reacts to a click.
        top->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *topRow = boxOn<QHBoxLayout>(top, Metrics::spacingS);
        tile.icon = symbolLabel(symbols[i], Roles::tileSymbolSide, VornGlassTokens::textSecondary(), top);
        topRow->addWidget(tile.icon);
        topRow->addStretch(1);
        // Each tile gets a check mark; render() shows it just on the tile whose provider is
        // configured.
        tile.check = symbolLabel("checkmark.circle.fill", Roles::tileSymbolSide, accent_, top);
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
        // Captured by value, because the loop index is gone by the time of a click. The tile's
        // look does not change here; it follows when render() next reads a config with the new
        // provider.
        const VornAIProvider provider = providerOrder[i];
        connect(button, &QAbstractButton::clicked, this, [this, provider] { emit providerPicked(provider); });
    }
    return tiles;
}

// Lays out the header with its saved mark, the field with Save and Clear, and the feedback line.
// What is visible, and in which words, is left to renderKeyBlock().
QWidget *VornAIOwnKeySection::buildKeyBlock(QWidget *parent)
{
    keyBlock_ = new QWidget(parent);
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
    // Masks only what is drawn. text() still returns the real characters, which saveKey() and the
    // Save button's enabled state depend on.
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
    // Rendering on each edit keeps the Save button in step with the field. The signal also fires
    // when clear() empties a filled field. render() must therefore never change the field's text,
    // or it would call itself again.
    connect(keyField_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(saveKey_, &QAbstractButton::clicked, this, [this] { saveKey(); });
    connect(clearKey_, &QAbstractButton::clicked, this, [this] { clearKey(); });
    return keyBlock_;
}

// Creates the line shown for the credits provider; the icon set here is a starting value that
// render() replaces according to the sign-in state.
QWidget *VornAIOwnKeySection::buildCreditsNotice(QWidget *parent)
{
    creditsNotice_ = new QWidget(parent);
    creditsNotice_->setObjectName("aiCardCreditsNotice");
    auto *noticeRow = boxOn<QHBoxLayout>(creditsNotice_, Metrics::spacingS);
    creditsNoticeIcon_ = symbolLabel("info.circle", Roles::noticeSymbolSide, accent_, creditsNotice_);
    noticeRow->addWidget(creditsNoticeIcon_, 0, Qt::AlignVCenter);
    creditsNoticeText_ =
        textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), creditsNotice_, true);
    noticeRow->addWidget(creditsNoticeText_, 1);
    return creditsNotice_;
}

// Checks the service first, then the host: an unconfigured service gives "Not configured" even if
// a host could be named, and a configured one without a host gives "HalvanOn account".
QString VornAIOwnKeySection::creditsTileSubtitle() const
{
    const auto &t = texts_.t;
    if (!VornCreditsGateway::isServiceConfigured()) {
        return t("Not configured", "Ayarlanmamış");
    }
    const auto host = VornCreditsGateway::shownPortalHost();
    return host ? QString::fromStdString(*host) : t("HalvanOn account", "HalvanOn hesabı");
}

// Can be called as often as needed, since it derives everything from current state and creates no
// widgets. It runs on every edit of the key field, so it should stay cheap.
void VornAIOwnKeySection::render()
{
    const auto &t = texts_.t;
    // Read once, so that the tiles, the key block and the credits notice are all judged by the
    // same provider.
    const VornAIConfig config = config_.get();
    renderHeader(
        t("Use my own API key / provider (Optional)", "Kendi API anahtarımı kullanmak istiyorum (İsteğe bağlı)"));
    setTextIfChanged(intro_, t("Choose whether to use HalvanOn Credits, your own API key, or local Ollama.",
                               "HalvanOn kredisi yerine kendi API anahtarınızı veya yerel Ollama motorunu "
                               "seçebilirsiniz."));
    // The text is compared first so that an unchanged label causes no new layout pass; when the
    // language changes, updateGeometry() tells the layout that the button may need another width.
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
        // The entries of providerOrder differ, so at most one tile is selected. With openAI
        // configured, index 1 gets the accent and check mark, while 0 and 2 fall back to the plain
        // look.
        const bool selected = config.provider == providerOrder[i];
        setTextIfChanged(tile.title, tileTexts[i].first);
        setTextIfChanged(tile.subtitle, tileTexts[i].second);
        // Passes the tile's own symbol back in, so that only the tint changes.
        tile.icon->setSymbol(tile.icon->symbol(), selected ? accent_ : VornGlassTokens::textSecondary());
        tile.check->setVisible(selected);
        tile.button->setAccessibleName(tileTexts[i].first);
        tile.button->setLook(selected ? VornGlassTokens::surface3() : VornGlassTokens::surface1(),
                             selected ? vornOpacity(accent_, 0.85) : VornGlassTokens::borderSubtle());
    }
    // The block is hidden, not emptied, so a half-typed key is still there when the user switches
    // to another provider and back. It is also rendered while hidden and is up to date once shown.
    keyBlock_->setVisible(config.provider == VornAIProvider::openAI);
    renderKeyBlock();

    // For local Ollama both the key block and this notice are hidden, as neither a key nor an
    // account is involved.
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

// Combines three inputs: hasSavedAPIKey_, which is set from outside, the text now in the field,
// and the last outcome in uiState_.
void VornAIOwnKeySection::renderKeyBlock()
{
    const auto &t = texts_.t;
    setTextIfChanged(keyHeader_, t("API Key (system keyring)", "API Anahtarı (sistem anahtarlığı)"));
    keySaved_->setVisible(hasSavedAPIKey_);
    setTextIfChanged(keySaved_, "✓ " + t("Saved securely", "Güvenle kayıtlı"));
    // The stored key is never put into the field; the placeholder is the only hint there that one
    // exists, and it disappears as soon as the user types.
    keyField_->setPlaceholderText(hasSavedAPIKey_ ? t("Saved in the keyring — enter a new key to replace…",
                                                      "Anahtarlıkta kayıtlı — değiştirmek için yeni anahtar girin…")
                                                  : QStringLiteral("sk-…"));
    if (saveKey_->text() != t("Save Key", "Kaydet")) {
        saveKey_->setText(t("Save Key", "Kaydet"));
        saveKey_->updateGeometry();
    }
    // Uses the same trimming as saveKey(), so the button is enabled exactly when there is
    // something to save: three spaces leave it disabled, a key with a space on either side enables
    // it.
    saveKey_->setEnabled(!UnicodeText::trimmed(keyField_->text().toStdString()).empty());
    // Clearing needs both a stored key and a callback that can remove it; if either is missing,
    // the button is hidden.
    clearKey_->setVisible(hasSavedAPIKey_ && static_cast<bool>(actions_.clearAPIKey));
    if (clearKey_->text() != t("Clear", "Temizle")) {
        clearKey_->setText(t("Clear", "Temizle"));
        clearKey_->updateGeometry();
    }
    using Feedback = VornAIUnifiedSettingsUIState::KeyFeedback;
    const Feedback feedback = uiState_.apiKeyFeedback;
    // With no feedback the label is hidden and keeps its previous text, so the none case below has
    // nothing to do.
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
    // The two failures share the danger colour; the remaining values use the success colour, which
    // for none is never seen.
    setColor(keyFeedback_, feedback == Feedback::saveFailed || feedback == Feedback::removeFailed
                               ? VornGlassTokens::danger()
                               : VornGlassTokens::success());
}

// Sends the trimmed key to the save callback and returns; the outcome is handled in the lambda,
// which may run at once or later.
void VornAIOwnKeySection::saveKey()
{
    // Copied into an owned string within the same statement, because the converted field text is a
    // temporary that is gone after the semicolon.
    const std::string key(UnicodeText::trimmed(keyField_->text().toStdString()));
    if (key.empty() || !actions_.saveAPIKey) {
        return;
    }
    // The answer may arrive after the section was destroyed. QPointer then reads as null and the
    // lambda stops, where a captured raw this would dangle. It does not guard against other
    // threads, so the callback has to run on the GUI thread.
    QPointer<VornAIOwnKeySection> self(this);
    actions_.saveAPIKey(key, [self](bool saved) {
        if (self == nullptr) {
            return;
        }
        using Feedback = VornAIUnifiedSettingsUIState::KeyFeedback;
        // Set before the field is cleared: clear() fires textChanged, which renders immediately
        // and should already find the new feedback.
        self->uiState_.apiKeyFeedback = saved ? Feedback::saved : Feedback::saveFailed;
        if (saved) {
            self->keyField_->clear(); // a key that did not reach the keyring stays typed
        }
        // Emitted for failure too. In that case the field is untouched and nothing has rendered
        // yet, so the message appears only when render() is next called. hasSavedAPIKey_ is not
        // updated here either; it has to come in through setHasSavedAPIKey().
        emit self->changed();
    });
}

// Mirrors saveKey() with the same lifetime guard and order of steps, but ignores what is typed in
// the field.
void VornAIOwnKeySection::clearKey()
{
    if (!actions_.clearAPIKey) {
        return;
    }
    QPointer<VornAIOwnKeySection> self(this);
    actions_.clearAPIKey([self](bool removed) {
        if (self == nullptr) {
            return;
        }
        using Feedback = VornAIUnifiedSettingsUIState::KeyFeedback;
        self->uiState_.apiKeyFeedback = removed ? Feedback::removed : Feedback::removeFailed;
        // A successful removal also discards a replacement key that was typed but not saved; after
        // a failure the text stays.
        if (removed) {
            self->keyField_->clear();
        }
        emit self->changed();
    });
}

} // namespace vorn
