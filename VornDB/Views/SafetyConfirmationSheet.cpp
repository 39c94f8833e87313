/*
 * Builds a modal-style confirmation panel for an action the guard is holding, and hands the user's
 * answer back to the guard. The constructor takes a snapshot of the held action, lays out the
 * heading, reasons, statement text and buttons, then fills in the language-dependent text last.
 * That text is filled again whenever the settings change, from the same snapshot, so the action on
 * display stays fixed for the sheet's lifetime. Both answers first compare the snapshot's id with
 * what the guard holds at that moment, and do nothing if they differ.
 */
#include "VornDB/Views/SafetyConfirmationSheet.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

// The colour goes through the label's own palette, copied from its current one, so the other
// colour roles keep their values.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // titles and reasons may quote the user's SQL
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// What the sheet keeps of the held action: never its continuation, which only the guard runs.
StudioSafetyGuard::HeldAction withoutContinuation(const std::optional<StudioSafetyGuard::HeldAction> &held)
{
    // This is a copy, so clearing its continuation leaves the guard's own one intact. With nothing
    // held, a default-constructed action is used and the sheet still builds.
    StudioSafetyGuard::HeldAction shown = held.value_or(StudioSafetyGuard::HeldAction{});
    shown.proceed = nullptr;
    return shown;
}

QString levelName(SQLSafetyLevel level)
{
    // The length is passed explicitly, so the raw value need not end in a null. QString::toUpper
    // ignores the system locale, so an "i" becomes a plain "I" even on a Turkish system.
    return QString::fromUtf8(rawValue(level).data(), static_cast<qsizetype>(rawValue(level).size())).toUpper();
}

} // namespace

// The snapshot is taken in the initialiser list because the body reads its level, title,
// environment and text while building the widgets.
SafetyConfirmationSheet::SafetyConfirmationSheet(StudioContext &context, StudioSafetyGuard &guard, QWidget *parent)
    : VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), context_(context), guard_(guard),
      shown_(withoutContinuation(guard.held()))
{
    setObjectName("safetyConfirmationSheet");
    // Only the destructive level gets the danger colour; any other level falls back to the warning
    // colour. The heading symbol and the level label share this tone.
    const QColor tone = shown_.assessment.level == SQLSafetyLevel::destructive ? vorn::VornGlassTokens::danger()
                                                                               : vorn::VornGlassTokens::warning();

    // The stack is centred in the sheet's frame.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    outer->setSpacing(Metrics::spacingNone);
    auto *content = new QVBoxLayout;
    content->setContentsMargins(Metrics::spacing4xl, Metrics::spacing4xl, Metrics::spacing4xl, Metrics::spacing4xl);
    content->setSpacing(Metrics::spacing2xl);
    outer->addStretch(1);
    outer->addLayout(content);
    outer->addStretch(1);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(Metrics::spacingL);
    heading->addWidget(
        new vorn::VornSymbolLabel("exclamationmark.shield.fill", vorn::VornGlassRoles::sheetSymbolSide, tone, this), 0,
        Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(Metrics::spacing2xs);
    auto *title =
        textLabel(QString::fromStdString(shown_.title), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, this);
    title->setObjectName("safetyTitle");
    titles->addWidget(title);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(Metrics::spacingS);
    auto *badge = new DBEnvironmentBadge(shown_.environment, this);
    badge->setObjectName("safetyEnvironmentBadge");
    tags->addWidget(badge);
    auto *level = textLabel(levelName(shown_.assessment.level),
                            vorn::vornMonospacedFont(vorn::VornTextStyle::caption2, QFont::Bold), tone, this);
    level->setObjectName("safetyLevel");
    tags->addWidget(level);
    tags->addStretch(1);
    titles->addLayout(tags);
    heading->addLayout(titles, 1);
    content->addLayout(heading);

    auto *reasonsBox = new vorn::VornSurface(vorn::vornOpacity(vorn::VornGlassTokens::danger(), Metrics::tintFaint),
                                             Metrics::radiusLarge, this);
    reasonsBox->setObjectName("safetyReasons");
    // Giving the layout this box as its parent is what lets fillReasons find the box again through
    // parentWidget().
    reasons_ = new QVBoxLayout(reasonsBox);
    reasons_->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    reasons_->setSpacing(Metrics::spacingXs);
    content->addWidget(reasonsBox);

    // Made before the SQL box, so the focus chain starts at Cancel wherever the sheet is placed.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Both buttons start without text; retranslate() at the end of the constructor supplies it.
    cancel_ = new vorn::VornGlassButton(QString(), false, this);
    cancel_->setObjectName("safetyCancelButton");
    buttons->addWidget(cancel_);
    execute_ = new vorn::VornPrimaryButton(QString(), this);
    execute_->setSymbol("play.fill");
    execute_->setObjectName("safetyExecuteButton");
    buttons->addWidget(execute_);

    auto *sqlBox =
        new vorn::VornSurface(vorn::vornOpacity(Qt::black, Metrics::wellOpacity), Metrics::radiusLarge, this);
    sqlBox->setBorder(vorn::VornGlassTokens::borderSubtle());
    sqlBox->setFixedHeight(vorn::VornGlassRoles::statementBoxHeight);
    auto *sqlLayout = new QVBoxLayout(sqlBox);
    sqlLayout->setContentsMargins(Metrics::spacing3xs, Metrics::spacing3xs, Metrics::spacing3xs, Metrics::spacing3xs);
    auto *sql = new QPlainTextEdit(QString::fromStdString(shown_.text), sqlBox);
    sql->setObjectName("safetySQL");
    sql->setReadOnly(true);
    // The statement can be selected and copied by mouse or keyboard, but not edited.
    sql->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves on to the next widget instead of being taken by the text box, so keyboard users
    // can leave it.
    sql->setTabChangesFocus(true);
    sql->setFrameShape(QFrame::NoFrame);
    sql->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::code));
    sql->document()->setDocumentMargin(Metrics::spacingL);
    sql->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sql->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette sqlPalette = sql->palette();
    sqlPalette.setColor(QPalette::Base, Qt::transparent);
    sqlPalette.setColor(QPalette::Text, Qt::white);
    sql->setPalette(sqlPalette);
    // Together with the transparent base colour, this lets the tinted surface behind the editor
    // show through.
    sql->viewport()->setAutoFillBackground(false);
    sqlLayout->addWidget(sql);
    content->addWidget(sqlBox);
    // The button row was created earlier but is added here, which puts it below the SQL box on
    // screen.
    content->addLayout(buttons);

    connect(cancel_, &QAbstractButton::clicked, this, &SafetyConfirmationSheet::cancel);
    connect(execute_, &QAbstractButton::clicked, this, &SafetyConfirmationSheet::execute);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while the focus is on the sheet or one of its children, so it does not take
    // the key from other widgets in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &SafetyConfirmationSheet::cancel);
    connect(&context_, &StudioContext::settingsChanged, this, &SafetyConfirmationSheet::retranslate);

    // Running it must be a deliberate act: the focus starts on Cancel.
    setTabOrder(cancel_, execute_);
    // Tab goes from Cancel to Execute and then to the SQL text.
    setTabOrder(execute_, sql);
    cancel_->setFocus();
    // Must come after the buttons and the reasons layout exist, since it writes to all three.
    retranslate();
}

// Tells whether the guard still holds the very action on display. If the sheet shows id A and the
// guard now holds B, or holds nothing, the result is false and a late click cannot answer for
// another request.
bool SafetyConfirmationSheet::isStillPending() const
{
    const auto &current = guard_.held();
    return current && current->id == shown_.id;
}

void SafetyConfirmationSheet::cancel()
{
    if (isStillPending()) {
        guard_.cancel();
    }
}

void SafetyConfirmationSheet::execute()
{
    if (isStillPending()) {
        // The guard runs its own continuation; the copy kept here has none to run.
        guard_.confirm();
    }
}

void SafetyConfirmationSheet::retranslate()
{
    const auto language = context_.language();
    const auto text = [language](const char *en, const char *tr) {
        return QString::fromStdString(vorn::vornText(en, tr, std::nullopt, language));
    };
    cancel_->setText(text("Cancel", "Vazgeç"));
    execute_->setText(text("Execute Anyway", "Yine de Çalıştır"));
    fillReasons();
}

// Rebuilds the rows from nothing, so it can be called repeatedly without piling up old reasons. It
// clears the layout first, then adds one row of symbol and text per reason in the current
// language.
void SafetyConfirmationSheet::fillReasons()
{
    while (QLayoutItem *item = reasons_->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *part = row->takeAt(0)) {
                // The symbol and label are children of the box, not of the row, so deleting the
                // layout items alone would leave them visible. For an item without a widget this
                // deletes null, which does nothing.
                delete part->widget();
                delete part;
            }
        }
        // For a row, the item is the layout object itself, so this one delete frees it; takeAt()
        // had already passed ownership to this loop.
        delete item;
    }
    QWidget *box = reasons_->parentWidget();
    for (const auto &reason : shown_.assessment.localizedReasons(context_.language())) {
        auto *row = new QHBoxLayout;
        row->setSpacing(Metrics::spacingS);
        const QFont caption = vorn::vornFont(vorn::VornTextStyle::caption);
        // Sizing the symbol to the caption font's ascent keeps it in proportion to the first line
        // of text, where both are aligned to the top.
        const int side = QFontMetrics(caption).ascent();
        row->addWidget(
            new vorn::VornSymbolLabel("exclamationmark.triangle.fill", side, vorn::VornGlassTokens::warning(), box), 0,
            Qt::AlignTop);
        auto *label = textLabel(QString::fromStdString(reason), caption, vorn::VornGlassTokens::textPrimary(), box);
        label->setObjectName("safetyReason");
        label->setWordWrap(true);
        // The stretch gives the label the rest of the row's width, so long reasons wrap beside the
        // symbol.
        row->addWidget(label, 1, Qt::AlignTop);
        reasons_->addLayout(row);
    }
}

} // namespace vorndb
