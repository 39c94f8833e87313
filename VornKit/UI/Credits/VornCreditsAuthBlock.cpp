/*
 * Builds the sign-in controls once, in the constructor, and afterwards only shows, hides, enables
 * and relabels them. A click either calls the store or changes uiState_, and change signals from
 * the store's adapter and from uiState_ both lead to refresh(), which works out the display from
 * the store and uiState_ together. A language change goes through relabel(), which sets the fixed
 * texts and ends in refresh() for those that depend on state.
 */
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"

#include "VornKit/UI/Credits/VornCreditsAuthUIState.h"
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;
using Tokens = VornGlassTokens;

constexpr qreal spinnerSide = 12;

// Does nothing when the text is already shown, since refresh() passes through here on every change
// of state. The accessible name is set with the text so that both stay in the same language.
void setText(QAbstractButton &button, const QString &text)
{
    if (button.text() != text) {
        setVornButtonText(button, text);
        button.setAccessibleName(text);
    }
}

} // namespace

// The widgets are built first, the signals connected next, and relabel() comes last, because it
// ends in refresh() and the two of them use nearly every member set here. The store is held by
// reference and must outlive the block.
VornCreditsAuthBlock::VornCreditsAuthBlock(VornCreditsAccountStore &store, QColor accent,
                                           std::optional<VornLanguage> language, QWidget *parent)
    : QWidget(parent), store_(store), accent_(std::move(accent)), language_(language),
      adapter_(new VornCreditsStoreAdapter(store, this)), languageState_(new VornLanguageAwareUIState(this)),
      uiState_(new VornCreditsAuthUIState(this))
{
    setObjectName(QStringLiteral("creditsAuthBlock"));
    auto *layout = credits::column(this, Metrics::spacingM);

    switchAccount_ =
        new credits::DisclosureButton({vornFont(VornTextStyle::caption2, QFont::DemiBold), Tokens::textSecondary(),
                                       vornFont(VornTextStyle::caption, QFont::Medium), Tokens::textSecondary(),
                                       QFont(), QColor(), Metrics::spacingS},
                                      this);
    switchAccount_->setObjectName(QStringLiteral("switchAccountDisclosure"));
    layout->addWidget(switchAccount_);

    // Everything below the disclosure sits in this one widget, so a single setVisible() in
    // refresh() folds all the sign-in controls away.
    controls_ = new QWidget(this);
    auto *controls = credits::column(controls_, Metrics::spacingM);
    layout->addWidget(controls_);

    auto *browserRow = credits::rowWidget(Metrics::spacingNone, controls_);
    browserSignIn_ = new VornPrimaryButton(QString(), browserRow);
    browserSignIn_->setObjectName(QStringLiteral("browserSignInButton"));
    browserSignIn_->setSymbol(QStringLiteral("safari"));
    browserRow->layout()->addWidget(browserSignIn_);
    // QLayout has no addStretch(), hence the cast, which relies on credits::rowWidget() giving its
    // widget a QHBoxLayout. The stretch takes the spare width and leaves the button at the start
    // of the row.
    static_cast<QHBoxLayout *>(browserRow->layout())->addStretch(1);
    controls->addWidget(browserRow);

    // The words take a line of their own: squeezed beside the two buttons they wrapped into more lines than
    // the row's height and were cut at the top and bottom.
    waitingRow_ = new QWidget(controls_);
    waitingRow_->setObjectName(QStringLiteral("signInWaitingRow"));
    auto *waitingColumn = credits::column(waitingRow_, Metrics::spacingS);
    auto *waitingLine = credits::rowWidget(Metrics::spacingM, waitingRow_);
    auto *waiting = static_cast<QHBoxLayout *>(waitingLine->layout());
    waitingSpinner_ = new VornActivitySpinner(Tokens::textSecondary(), static_cast<int>(spinnerSide), waitingLine);
    // Top alignment keeps the spinner level with the first line when the text beside it takes
    // several.
    waiting->addWidget(waitingSpinner_, 0, Qt::AlignTop);
    waitingText_ = credits::label(vornFont(VornTextStyle::caption), Tokens::textSecondary(), waitingLine, true);
    waitingText_->setObjectName(QStringLiteral("signInWaitingText"));
    waiting->addWidget(waitingText_, 1);
    waitingColumn->addWidget(waitingLine);
    auto *waitingButtons = credits::rowWidget(Metrics::spacingM, waitingRow_);
    auto *buttons = static_cast<QHBoxLayout *>(waitingButtons->layout());
    // A stretch ahead of the buttons pushes them to the far end of the row.
    buttons->addStretch(1);
    openBrowser_ = new VornGlassButton(QString(), false, waitingButtons);
    openBrowser_->setObjectName(QStringLiteral("openBrowserButton"));
    buttons->addWidget(openBrowser_);
    cancel_ = new VornGlassButton(QString(), false, waitingButtons);
    cancel_->setObjectName(QStringLiteral("cancelSignInButton"));
    buttons->addWidget(cancel_);
    waitingColumn->addWidget(waitingButtons);
    controls->addWidget(waitingRow_);

    deviceRow_ = credits::rowWidget(Metrics::spacingM, controls_);
    deviceRow_->setObjectName(QStringLiteral("deviceCodeRow"));
    auto *device = static_cast<QHBoxLayout *>(deviceRow_->layout());
    deviceCode_ = new VornCapsuleLabel(deviceRow_);
    deviceCode_->setObjectName(QStringLiteral("deviceUserCode"));
    deviceCode_->setLook({vornMonospacedFont(VornTextStyle::title3, QFont::Bold), accent_, Tokens::surface2(),
                          Qt::transparent, Metrics::spacingL, Metrics::spacingXs + 1, Metrics::radiusLarge});
    device->addWidget(deviceCode_);
    copy_ = new VornGlassButton(QString(), false, deviceRow_);
    copy_->setObjectName(QStringLiteral("copyDeviceCodeButton"));
    device->addWidget(copy_);
    openDevice_ = new VornGlassButton(QString(), false, deviceRow_);
    openDevice_->setObjectName(QStringLiteral("openVerificationButton"));
    device->addWidget(openDevice_);
    device->addStretch(1);
    controls->addWidget(deviceRow_);

    otherOptions_ = new credits::DisclosureButton({vornFont(VornTextStyle::tag, QFont::DemiBold), Tokens::textMuted(),
                                                   vornFont(VornTextStyle::caption, QFont::Medium),
                                                   Tokens::textSecondary(), QFont(), QColor(), Metrics::spacingXs + 1},
                                                  controls_);
    otherOptions_->setObjectName(QStringLiteral("otherSignInOptionsDisclosure"));
    controls->addWidget(otherOptions_);

    // This is nested in controls_, so the other methods show only when the controls are visible
    // and their own disclosure is open as well.
    options_ = new QWidget(controls_);
    options_->setObjectName(QStringLiteral("otherSignInOptions"));
    auto *options = credits::column(options_, Metrics::spacingM);
    auto *methods = new QWidget(options_);
    auto *flow = new VornFlowLayout(Metrics::spacingS + 1, Metrics::spacingS + 1, methods);
    flow->setContentsMargins(QMargins());
    deviceSignIn_ = new VornGlassButton(QString(), false, methods);
    deviceSignIn_->setObjectName(QStringLiteral("deviceSignInButton"));
    deviceSignIn_->setSymbol(QStringLiteral("qrcode"));
    flow->addWidget(deviceSignIn_);
    connectionCode_ = new VornGlassButton(QString(), false, methods);
    connectionCode_->setObjectName(QStringLiteral("connectionCodeButton"));
    connectionCode_->setSymbol(QStringLiteral("key.fill"));
    flow->addWidget(connectionCode_);
    options->addWidget(methods);

    tokenRow_ = credits::rowWidget(Metrics::spacingS, options_);
    tokenRow_->setObjectName(QStringLiteral("connectionCodeRow"));
    tokenField_ = new QLineEdit(tokenRow_);
    tokenField_->setObjectName(QStringLiteral("connectionCodeField"));
    // The echo mode only masks the code on screen; textEdited still delivers the real characters.
    tokenField_->setEchoMode(QLineEdit::Password);
    vornGlassInputField(*tokenField_, Metrics::radiusLarge, Metrics::spacingM, Metrics::spacingS);
    tokenRow_->layout()->addWidget(tokenField_);
    saveToken_ = new VornPrimaryButton(QString(), tokenRow_);
    saveToken_->setObjectName(QStringLiteral("saveConnectionCodeButton"));
    tokenRow_->layout()->addWidget(saveToken_);
    options->addWidget(tokenRow_);
    controls->addWidget(options_);

    // The click changes only uiState_. The disclosure's arrow and the controls follow in
    // refresh(), so they cannot disagree with the flag.
    connect(switchAccount_, &QAbstractButton::clicked, this,
            [this] { uiState_->setShowReconnectOptions(!uiState_->showReconnectOptions()); });
    connect(browserSignIn_, &QAbstractButton::clicked, this, [this] { store_.startOneClickSignIn(); });
    connect(openBrowser_, &QAbstractButton::clicked, this, [this] {
        // The address is read at the click, not when the button was shown, as the pending sign-in
        // may have ended in between.
        if (const auto &url = store_.pendingConnectURL()) {
            (void)store_.openServiceURL(*url);
        }
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { store_.cancelPendingSignIn(); });
    connect(copy_, &QAbstractButton::clicked, this, [this] { copyCode(); });
    connect(openDevice_, &QAbstractButton::clicked, this, [this] {
        // Worked out again here, so the address opened is the one the store holds now.
        if (const auto url = deviceURL()) {
            (void)store_.openServiceURL(*url);
        }
    });
    connect(otherOptions_, &QAbstractButton::clicked, this,
            [this] { uiState_->setShowOtherOptions(!uiState_->showOtherOptions()); });
    connect(deviceSignIn_, &QAbstractButton::clicked, this, [this] { store_.startDeviceSignIn(); });
    connect(connectionCode_, &QAbstractButton::clicked, this,
            [this] { uiState_->setShowManualToken(!uiState_->showManualToken()); });
    // textEdited is sent for the user's edits and not for setText(), so refresh() can write to the
    // field without the change coming back into uiState_.
    connect(tokenField_, &QLineEdit::textEdited, this,
            [this](const QString &text) { uiState_->setManualTokenInput(text); });
    connect(saveToken_, &QAbstractButton::clicked, this, [this] { saveToken(); });

    connect(adapter_, &VornCreditsStoreAdapter::changed, this, [this] { refresh(); });
    connect(uiState_, &VornCreditsAuthUIState::changed, this, [this] { refresh(); });
    // This goes to relabel() and not straight to refresh(), which would leave the fixed labels in
    // the old language.
    connect(languageState_, &VornLanguageAwareUIState::languageRevisionChanged, this, [this] { relabel(); });
    relabel();
}

VornCreditsAuthBlock::~VornCreditsAuthBlock() = default;

void VornCreditsAuthBlock::setLanguage(std::optional<VornLanguage> language)
{
    if (language != language_) {
        language_ = language;
        relabel();
    }
}

QString VornCreditsAuthBlock::t(std::string_view en, std::string_view tr) const
{
    // The block's own language is passed on each call, so a new one takes effect at the next
    // relabel() without languageState_ being told.
    return languageState_->t(en, tr, language_);
}

void VornCreditsAuthBlock::relabel()
{
    switchAccount_->setText(t("Switch Account", "Hesap Değiştir"));
    setText(*browserSignIn_, t("Sign In via Browser ↗", "Tarayıcı Üzerinden Giriş Yap ↗"));
    setText(*openBrowser_, t("Open Browser ↗", "Tarayıcıda Aç ↗"));
    setText(*cancel_, t("Cancel", "İptal"));
    setText(*openDevice_, t("Open ↗", "Aç ↗"));
    otherOptions_->setText(t("Other sign-in options (Device Code, Connection Code)",
                             "Diğer giriş yöntemleri (Cihaz Kodu, Bağlantı Kodu)"));
    setText(*deviceSignIn_, t("Device Code", "Cihaz Koduyla Bağlan"));
    setText(*connectionCode_, t("Connection Code", "Bağlantı Kodu Gir"));
    // The host stands inside the English sentence but opens the Turkish one, so the two are built
    // separately. An empty host falls back to wording without it, which avoids a gap in the text.
    const std::string host = credits::portalHost().toStdString();
    const std::string pasteEn = host.empty() ? std::string("Paste connection code") : "Paste " + host + " connection code";
    const std::string pasteTr =
        host.empty() ? std::string("Bağlantı kodunu yapıştırın") : host + " bağlantı kodunu yapıştırın";
    tokenField_->setPlaceholderText(t(pasteEn, pasteTr) + QStringLiteral(" (") +
                                    QLatin1String(credits::connectionCodePrefix) + QStringLiteral("…)…"));
    tokenField_->setAccessibleName(t("Connection Code", "Bağlantı Kodu Gir"));
    setText(*saveToken_, t("Save", "Kaydet"));
    // The waiting text and the Copy or Copied label depend on state, so refresh() sets them in the
    // new language.
    refresh();
}

// Returns the address to open for the pending device sign-in, or nothing when none is pending or
// the store would open neither address.
std::optional<std::string> VornCreditsAuthBlock::deviceURL() const
{
    const auto &device = store_.pendingDeviceSignIn();
    if (!device) {
        return std::nullopt;
    }
    // The order is the preference: in the device flow the complete address already carries the
    // user code, which spares typing it. The plain address is used only when the store would
    // refuse the complete one.
    for (const std::string *url : {&device->verificationURIComplete, &device->verificationURI}) {
        if (VornCreditsAccountStore::canOpenServiceURL(*url)) {
            return *url;
        }
    }
    return std::nullopt;
}

// Each property is computed outright from the current state, not toggled, so repeated calls are
// harmless and the order in which changes arrive does not matter.
void VornCreditsAuthBlock::refresh()
{
    const bool signedIn = store_.isSignedIn();
    const bool signingIn = store_.isSigningIn();
    const auto &device = store_.pendingDeviceSignIn();
    const auto &connectURL = store_.pendingConnectURL();

    // Signed out, the disclosure is hidden and the controls do not wait for it. Signed in, the
    // disclosure appears and the controls stay folded until it is opened.
    switchAccount_->setVisible(signedIn);
    switchAccount_->setOpen(uiState_->showReconnectOptions());
    // Every way in reaches the account service: without its address there is nothing to offer.
    controls_->setVisible((!signedIn || uiState_->showReconnectOptions()) && credits::accountServiceConfigured(store_));

    browserSignIn_->setEnabled(!signingIn);
    // A running browser sign-in shows its busy mark in place of the browser's.
    browserSignIn_->setSymbol(signingIn && !device ? QStringLiteral("rays") : QStringLiteral("safari"));

    // A running sign-in may be of either kind, so the row shows for both, and a pending device
    // sign-in decides the wording.
    waitingRow_->setVisible(signingIn);
    waitingText_->setText(device ? t("Waiting for device approval in browser…", "Tarayıcıda cihaz onayı bekleniyor…")
                                 : t("Complete sign-in in your browser…", "Tarayıcıda oturum açmayı tamamlayın…"));
    // A device sign-in has its own Open button in deviceRow_, so this one is kept for the browser
    // sign-in, and only while the store would open the address.
    openBrowser_->setVisible(!device && connectURL && VornCreditsAccountStore::canOpenServiceURL(*connectURL));

    deviceRow_->setVisible(device.has_value());
    // With no device sign-in pending the label is emptied, so an old code does not linger in the
    // hidden row.
    deviceCode_->setText(device ? QString::fromStdString(device->userCode) : QString());
    deviceCode_->setAccessibleName(deviceCode_->text());
    setText(*copy_, uiState_->copiedCode() ? t("Copied", "Kopyalandı") : t("Copy", "Kopyala"));
    // The click handler asks the same function, so the button shows only when there is an address
    // to open.
    openDevice_->setVisible(deviceURL().has_value());

    otherOptions_->setOpen(uiState_->showOtherOptions());
    options_->setVisible(uiState_->showOtherOptions());
    // Only the two buttons that start a sign-in are disabled while one runs; a connection code can
    // still be entered and saved.
    deviceSignIn_->setEnabled(!signingIn);
    connectionCode_->setActive(uiState_->showManualToken());
    tokenRow_->setVisible(uiState_->showManualToken());
    // setText() moves the cursor to the end, so writing on every refresh would disturb someone
    // typing in the middle of the code. The texts differ when uiState_ was changed by something
    // other than typing, such as the clearing after a successful save.
    if (tokenField_->text() != uiState_->manualTokenInput()) {
        tokenField_->setText(uiState_->manualTokenInput());
    }
    // Trimmed only for this test: three spaces leave Save disabled, while the input itself keeps
    // its spaces.
    saveToken_->setEnabled(!uiState_->manualTokenInput().trimmed().isEmpty());
}

void VornCreditsAuthBlock::copyCode()
{
    // The code comes from the store, so a click that arrives after the sign-in has ended leaves
    // the clipboard alone.
    const auto &device = store_.pendingDeviceSignIn();
    if (!device) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(device->userCode));
    // Through refresh() this turns the button's label into Copied.
    uiState_->setCopiedCode(true);
}

void VornCreditsAuthBlock::saveToken()
{
    // Sent as typed: the store trims it.
    store_.saveManualToken(uiState_->manualTokenInput().toStdString(), [self = QPointer(this)](bool signedIn) {
        // The answer may arrive after the block is destroyed. The QPointer is null by then, and
        // the callback returns before it touches uiState_.
        if (!self || !signedIn) {
            return; // a refused code stays in the field to be corrected
        }
        // Clearing the input also empties the visible field through refresh(). The three flags are
        // then reset so that, once signed in, the block folds back to Switch Account alone.
        self->uiState_->setManualTokenInput(QString());
        self->uiState_->setShowManualToken(false);
        self->uiState_->setShowOtherOptions(false);
        self->uiState_->setShowReconnectOptions(false);
    });
}

} // namespace vorn
