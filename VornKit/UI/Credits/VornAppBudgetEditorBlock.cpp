/*
 * Builds a foldable form for a daily and a monthly spending cap and ties it to the credits store.
 * Typed text goes into uiState_, and refresh() copies that state, together with the store's budget
 * and the current language, onto the widgets. Saving and clearing go to the store, and their
 * success comes back into uiState_ as a notice. The store adapter, the state and the language each
 * have a signal that leads to refresh(), so no other method writes to the labels or buttons after
 * construction.
 */
#include "VornKit/UI/Credits/VornAppBudgetEditorBlock.h"

#include "VornKit/UI/Credits/VornBudgetEditorUIState.h"
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;
using Tokens = VornGlassTokens;
using Notice = VornBudgetEditorUIState::Notice;

// Leaves the button alone when the text is the same, since refresh() calls this on every pass. The
// accessible name is set along with the text so that both say the same.
void setText(QAbstractButton &button, const QString &text)
{
    if (button.text() != text) {
        setVornButtonText(button, text);
        button.setAccessibleName(text);
    }
}

// A missing cap and a cap of zero both count as none: nullopt and 0 give false, 0.5 gives true.
bool hasCap(const std::optional<double> &cap)
{
    return cap && *cap > 0;
}

} // namespace

VornAppBudgetEditorBlock::VornAppBudgetEditorBlock(VornCreditsAccountStore &store, std::optional<VornLanguage> language,
                                                   QWidget *parent)
    : QWidget(parent), store_(store), language_(language), adapter_(new VornCreditsStoreAdapter(store, this)),
      languageState_(new VornLanguageAwareUIState(this)), uiState_(new VornBudgetEditorUIState(this))
{
    setObjectName(QStringLiteral("appBudgetEditor"));
    auto *layout = credits::column(this, Metrics::spacingM);

    disclosure_ = new credits::DisclosureButton(
        {vornFont(VornTextStyle::caption2, QFont::DemiBold), Tokens::textSecondary(),
         vornFont(VornTextStyle::code, QFont::DemiBold), Tokens::textPrimary(),
         vornFont(VornTextStyle::caption, QFont::Medium), Tokens::textSecondary(), Metrics::spacingS},
        this);
    disclosure_->setObjectName(QStringLiteral("appBudgetEditorDisclosure"));
    layout->addWidget(disclosure_);

    // The whole form hangs on this one widget inside panel_, so refresh() folds it by hiding the
    // panel alone.
    auto *content = new QWidget;
    auto *panel = credits::column(content, Metrics::spacingM);
    auto *fields = credits::rowWidget(Metrics::spacingM, content);
    // capField() fills daily_ and dailyTitle_ through its reference parameters, so both calls must
    // come before the connections that use the fields.
    fields->layout()->addWidget(capField(daily_, dailyTitle_, "dailyCapField", fields));
    fields->layout()->addWidget(capField(monthly_, monthlyTitle_, "monthlyCapField", fields));
    panel->addWidget(fields);
    message_ = credits::label(vornFont(VornTextStyle::caption), Tokens::textSecondary(), content, true);
    message_->setObjectName(QStringLiteral("appBudgetEditorMessage"));
    panel->addWidget(message_);
    auto *buttons = credits::rowWidget(Metrics::spacingM, content);
    save_ = new VornPrimaryButton(QString(), buttons);
    save_->setObjectName(QStringLiteral("saveCapsButton"));
    buttons->layout()->addWidget(save_);
    clear_ = new VornGlassButton(QString(), false, buttons);
    clear_->setObjectName(QStringLiteral("clearCapsButton"));
    buttons->layout()->addWidget(clear_);
    // layout() returns a plain QLayout, which has no addStretch(); the cast relies on rowWidget()
    // having made a QHBoxLayout. The stretch takes the spare width, so the buttons stay together
    // at the start of the row.
    static_cast<QHBoxLayout *>(buttons->layout())->addStretch(1);
    panel->addWidget(buttons);
    panel_ = new VornGlassCard(Metrics::spacingL, Metrics::spacingL, content, this);
    panel_->setObjectName(QStringLiteral("appBudgetEditorPanel"));
    layout->addWidget(panel_);

    connect(disclosure_, &QAbstractButton::clicked, this, [this] { toggle(); });
    // textEdited fires for the user's typing but not for setText(), so what refresh() writes into
    // a field does not come back here as an edit.
    connect(daily_, &QLineEdit::textEdited, this, [this](const QString &text) { uiState_->setDailyLimitText(text); });
    connect(monthly_, &QLineEdit::textEdited, this,
            [this](const QString &text) { uiState_->setMonthlyLimitText(text); });
    connect(save_, &QAbstractButton::clicked, this, [this] { saveCaps(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearCaps(); });
    connect(adapter_, &VornCreditsStoreAdapter::changed, this, [this] { refresh(); });
    connect(uiState_, &VornBudgetEditorUIState::changed, this, [this] { refresh(); });
    connect(languageState_, &VornLanguageAwareUIState::languageRevisionChanged, this, [this] { refresh(); });
    // Supplies the texts left empty so far. It follows pointers that have no default value, so it
    // must stay after the creation of every widget.
    refresh();
}

VornAppBudgetEditorBlock::~VornAppBudgetEditorBlock() = default;

void VornAppBudgetEditorBlock::setLanguage(std::optional<VornLanguage> language)
{
    if (language != language_) {
        // Storing the language is enough to relabel the block, because refresh() asks t() for each
        // text anew.
        language_ = language;
        refresh();
    }
}

QString VornAppBudgetEditorBlock::t(std::string_view en, std::string_view tr) const
{
    return languageState_->t(en, tr, language_);
}

// Makes a title above an input field and returns the box around them; the two inner widgets come
// back through title and field. The line edit is a child of the box and is deleted with it.
QWidget *VornAppBudgetEditorBlock::capField(QLineEdit *&field, QLabel *&title, const char *objectName, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = credits::column(box, Metrics::spacing2xs + 1);
    title = credits::label(vornFont(VornTextStyle::caption2, QFont::Medium), Tokens::textSecondary(), box);
    layout->addWidget(title);
    field = new QLineEdit(box);
    field->setObjectName(QString::fromLatin1(objectName));
    vornGlassInputField(*field, Metrics::radiusLarge, Metrics::spacingM, Metrics::spacingXs + 1);
    layout->addWidget(field);
    return box;
}

void VornAppBudgetEditorBlock::toggle()
{
    // Tested before the flip, so this branch runs on the way open and closing skips it. The state
    // takes the store's budget before the panel appears, and an old success notice does not greet
    // the user in a reopened form.
    if (!uiState_->isExpanded()) {
        uiState_->hydrate(store_.currentAppBudget());
        uiState_->setSavedNotice(std::nullopt);
    }
    uiState_->setExpanded(!uiState_->isExpanded());
}

void VornAppBudgetEditorBlock::saveCaps()
{
    // Both earlier results go first, so neither an old error nor an old success stands beside the
    // new attempt.
    uiState_->setValidationError(false);
    uiState_->setSavedNotice(std::nullopt);
    const auto daily = VornCreditsUIFormatter::parseLimitInput(uiState_->dailyLimitText());
    const auto monthly = VornCreditsUIFormatter::parseLimitInput(uiState_->monthlyLimitText());
    // The caps are sent together or not at all: if the daily text parses and the monthly one does
    // not, the daily cap is not sent either.
    if (!daily.valid || !monthly.valid) {
        uiState_->setValidationError(true);
        return; // nothing is sent
    }
    // The answer may come after the block is gone, hence the guarded pointer. The notice waits for
    // the store's yes instead of being shown when the button is pressed.
    store_.saveAppBudget(std::nullopt, daily.value, monthly.value, std::nullopt, [self = QPointer(this)](bool saved) {
        if (self && saved) {
            self->uiState_->setSavedNotice(Notice::limitsUpdated);
        }
    });
}

void VornAppBudgetEditorBlock::clearCaps()
{
    // The fields are emptied only once the store reports the removal, so typed text stays in place
    // until then.
    store_.deleteAppBudget(std::nullopt, [self = QPointer(this)](bool removed) {
        if (!self || !removed) {
            return;
        }
        self->uiState_->setDailyLimitText(QString());
        self->uiState_->setMonthlyLimitText(QString());
        // refresh() shows an error in preference to a notice, so a leftover error would hide the
        // one set next.
        self->uiState_->setValidationError(false);
        self->uiState_->setSavedNotice(Notice::capsRemoved);
    });
}

// Puts state, store and language onto the widgets in one pass and writes to none of the three, so
// it can be run at any time and repeated freely.
void VornAppBudgetEditorBlock::refresh()
{
    const bool expanded = uiState_->isExpanded();
    disclosure_->setText(t("App Spending Caps", "Uygulama Harcama Limitleri"));
    disclosure_->setAccessibleName(disclosure_->text());
    disclosure_->setOpen(expanded);
    disclosure_->setTrailingText(expanded ? t("Hide", "Gizle") : t("Edit", "Düzenle"));
    panel_->setVisible(expanded);

    dailyTitle_->setText(t("Daily Cap (cr)", "Günlük Limit (kr)"));
    monthlyTitle_->setText(t("Monthly Cap (cr)", "Aylık Limit (kr)"));
    for (QLineEdit *field : {daily_, monthly_}) {
        field->setPlaceholderText(t("Unlimited", "Limitsiz"));
    }
    // Taken from the titles set just above; done earlier, the names would lag one language behind.
    daily_->setAccessibleName(dailyTitle_->text());
    monthly_->setAccessibleName(monthlyTitle_->text());
    // A field never gets back what it already holds: typing keeps its cursor and undo.
    if (daily_->text() != uiState_->dailyLimitText()) {
        // Reached when the state changed by other means than typing: after clearCaps() the state's
        // text is empty, so a field still showing 25 is emptied here.
        daily_->setText(uiState_->dailyLimitText());
    }
    if (monthly_->text() != uiState_->monthlyLimitText()) {
        monthly_->setText(uiState_->monthlyLimitText());
    }

    // One label serves both messages, and the error wins when both are set.
    if (uiState_->hasValidationError()) {
        message_->setText(t("Enter valid non-negative numbers (or leave blank for unlimited).",
                            "Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın)."));
        credits::setLabelColor(*message_, Tokens::danger());
    } else if (const auto notice = uiState_->savedNotice()) {
        message_->setText(*notice == Notice::limitsUpdated ? t("App limits updated.", "Uygulama limitleri güncellendi.")
                                                           : t("Caps removed.", "Limitler kaldırıldı."));
        credits::setLabelColor(*message_, Tokens::success());
    } else {
        message_->clear();
    }
    // Hidden when empty, so the column leaves no gap for it.
    message_->setVisible(!message_->text().isEmpty());

    // While the store is saving, both buttons are disabled, so this block cannot start a second
    // request on top of the first.
    const bool saving = store_.isSavingBudget();
    setText(*save_, t("Save Caps", "Limitleri Kaydet"));
    save_->setSymbol(saving ? QStringLiteral("rays") : QString());
    save_->setEnabled(!saving);
    const auto budget = store_.currentAppBudget();
    setText(*clear_, t("Clear", "Kaldır"));
    // Offered only when there is a cap to remove: daily 0 with no monthly cap hides the button,
    // daily 0 with monthly 200 shows it.
    clear_->setVisible(budget && (hasCap(budget->dailyLimitCredits) || hasCap(budget->monthlyLimitCredits)));
    clear_->setEnabled(!saving);
}

} // namespace vorn
