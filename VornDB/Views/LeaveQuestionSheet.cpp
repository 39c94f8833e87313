/*
 * Builds the sheet that asks what to do with staged changes before they would be cleared. The
 * constructor takes a copy of the open question and turns it into a title, a reason, a count and a
 * hint, in the language the context gives at that moment. The three buttons only pass the answer
 * on to the question object, which does the applying, discarding or cancelling. The texts are set
 * once, so a later change of language or counts does not reach a sheet already built.
 */
#include "VornDB/Views/LeaveQuestionSheet.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <string>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Leaving = StudioLeaveQuestion::Leaving;

namespace {

// The label starts without a parent and gets one when it is added to the sheet's layout. It wraps
// because a table name of any length can stand in its sentence, and the object name lets other
// code find it.
QLabel *plainLabel(const QString &text, vorn::VornTextStyle style, const QColor &colour, const char *name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // a table's name is the database's text, never markup
    label->setFont(vorn::vornFont(style));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// The context is read only during construction, but the question is kept by reference in the click
// handlers, so it must live as long as the buttons can be clicked.
LeaveQuestionSheet::LeaveQuestionSheet(const StudioContext &context, StudioLeaveQuestion &question, QWidget *parent)
    : vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent)
{
    setObjectName("leaveQuestionSheet");
    const auto language = context.language();
    const auto text = [language](const std::string &en, const std::string &tr) {
        return QString::fromStdString(vorn::vornText(en, tr, std::nullopt, language));
    };
    // With no question open, a default one stands in, so the sheet can still be built.
    const StudioLeaveQuestion::Question asked = question.question().value_or(StudioLeaveQuestion::Question{});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::spacing5xl, Metrics::spacing4xl, Metrics::spacing5xl, Metrics::spacing4xl);
    column->setSpacing(Metrics::spacingXl);
    column->addWidget(plainLabel(text("Apply your staged changes?", "Bekleyen değişiklikler uygulansın mı?"),
                                 vorn::VornTextStyle::title2, vorn::VornGlassTokens::textPrimary(),
                                 "leaveQuestionTitle"));

    // Each fragment carries its own space, leading in English and trailing in Turkish, where it
    // comes before the object. For a table "users" the reason ends "staged changes of 'users'.";
    // without a name both are empty and the sentence closes up with no double space.
    const std::string of = asked.tableName.empty() ? std::string() : " of '" + asked.tableName + "'";
    const std::string ofTR = asked.tableName.empty() ? std::string() : "'" + asked.tableName + "' için ";
    QString why;
    // There is no default case: a new kind of leaving needs its own sentence here, or the reason
    // label stays blank.
    switch (asked.leaving) {
    case Leaving::otherTable:
        why = text("Showing another table clears the staged changes" + of + ".",
                   "Başka bir tablo göstermek " + ofTR + "bekleyen değişiklikleri temizler.");
        break;
    case Leaving::otherConnection:
        why = text("Changing the connection clears the staged changes" + of + ".",
                   "Bağlantıyı değiştirmek " + ofTR + "bekleyen değişiklikleri temizler.");
        break;
    case Leaving::quit:
        why = text("Quitting clears the staged changes" + of + ".",
                   "Çıkmak " + ofTR + "bekleyen değişiklikleri temizler.");
        break;
    }
    column->addWidget(
        plainLabel(why, vorn::VornTextStyle::callout, vorn::VornGlassTokens::textSecondary(), "leaveQuestionReason"));

    const auto count = [](std::size_t n) { return std::to_string(n); };
    // Two edits, one insert and no deletes read "3 staged change(s) (2 edit, 1 insert, 0 delete)";
    // kinds with a zero count are still listed.
    const std::size_t total = asked.edits + asked.inserts + asked.deletes;
    column->addWidget(plainLabel(text(count(total) + " staged change(s) (" + count(asked.edits) + " edit, " +
                                          count(asked.inserts) + " insert, " + count(asked.deletes) + " delete)",
                                      count(total) + " bekleyen değişiklik (" + count(asked.edits) + " güncelleme, " +
                                          count(asked.inserts) + " ekleme, " + count(asked.deletes) + " silme)"),
                                 vorn::VornTextStyle::callout, vorn::VornGlassTokens::warning(),
                                 "leaveQuestionSummary"));
    column->addWidget(plainLabel(text("Apply writes them to the database first; Discard drops them; Cancel stays here.",
                                      "Uygula önce onları veritabanına yazar; At onları siler; Vazgeç burada kalır."),
                                 vorn::VornTextStyle::caption, vorn::VornGlassTokens::textMuted(),
                                 "leaveQuestionHint"));
    // The stretch takes up the spare height, which keeps the buttons at the bottom edge.
    column->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::spacingM);
    buttons->addStretch();
    auto *cancel = new vorn::VornGlassButton(text("Cancel", "Vazgeç"));
    cancel->setObjectName("leaveQuestionCancel");
    auto *discard = new vorn::VornGlassButton(text("Discard Changes", "Değişiklikleri At"));
    discard->setObjectName("leaveQuestionDiscard");
    auto *apply = new vorn::VornPrimaryButton(text("Apply Changes", "Değişiklikleri Uygula"));
    apply->setObjectName("leaveQuestionApply");
    buttons->addWidget(cancel);
    buttons->addWidget(discard);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    cancel_ = cancel;
    discard_ = discard;
    apply_ = apply;
    // Qt orders tabs only between widgets of one window, so this has to follow addLayout, which
    // gives the buttons this sheet as their parent.
    setTabOrder(cancel, discard);
    setTabOrder(discard, apply);
    cancel->setFocus(); // leaving takes a deliberate choice

    // The answer closes the question, which closes this sheet.
    QObject::connect(cancel, &QAbstractButton::clicked, this, [&question] { question.cancel(); });
    // The sheet is the connection's context object, so the handler goes away with it. Capturing
    // the reference parameter binds the question itself, which stays valid after the constructor
    // returns.
    QObject::connect(discard, &QAbstractButton::clicked, this, [&question] { question.discard(); });
    QObject::connect(apply, &QAbstractButton::clicked, this, [&question] { question.apply(); });
}

} // namespace vorndb
