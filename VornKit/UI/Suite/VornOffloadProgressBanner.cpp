/*
 * Shows one progress record as a tinted banner. The constructor creates the child widgets once and
 * ends with rebuild, which derives their texts, colours and visibility from the stored record,
 * language and callbacks. The setters replace one of these and call rebuild again, so no child has
 * to be updated on its own. Colour, fill width and step state come from static functions of their
 * arguments, and the painting takes its accent from the same function as the children. The host
 * keeps control of the work itself: a click only calls back.
 */
#include "VornKit/UI/Suite/VornOffloadProgressBanner.h"

#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornAdaptiveGridLayout.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextLine.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

constexpr qreal minimumFill = 6;

// Half the height as radius rounds the ends fully; Qt reduces it for a fill narrower than it is
// high.
QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

// The bar: a faint track and, from its leading edge, a fill fading in towards its end.
class ProgressTrack : public QWidget {
public:
    explicit ProgressTrack(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The fixed height comes from here, since the track has no natural one; sizeHint just reports
    // the current height back. The layout still decides the width.
    void setLook(double fraction, const QColor &accent, int height)
    {
        fraction_ = fraction;
        accent_ = accent;
        setFixedHeight(height);
        update();
    }
    // Worked out from the current width on each call, so a resize needs no new look.
    qreal fill() const { return VornOffloadProgressBanner::fillWidth(fraction_, width()); }
    QSize sizeHint() const override { return {120, height()}; }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = rect();
        painter.fillPath(capsule(track), QColor(255, 255, 255, 26)); // white at 0.10
        if (const qreal width = fill(); width > 0) {
            const QRectF filled(track.left(), track.top(), width, track.height());
            // The gradient covers only the filled part, so the full accent colour sits at the
            // leading front of the progress.
            QLinearGradient gradient(filled.topLeft(), filled.topRight());
            gradient.setColorAt(0, vornOpacity(accent_, 0.75));
            gradient.setColorAt(1, accent_);
            painter.fillPath(capsule(filled), gradient);
        }
    }

private:
    double fraction_ = 0;
    QColor accent_;
};

struct StepTitle {
    std::string_view en;
    std::string_view tr;
};

// The order is that of the steps: entry 0 titles step 1. The count must match the four pills, as
// rebuild indexes both with the same counter.
constexpr std::array<StepTitle, 4> stepTitles{{
    {"1. Measure RAM", "1. Bellek Ölçümü"},
    {"2. Freeze Idle Apps", "2. Pasifleri Dondur"},
    {"3. Swap Wave", "3. Swap Dalgası"},
    {"4. Release & Verify", "4. İade & Sonuç"},
}};

} // namespace

// Compact is settled here for good: margins, fonts and symbol sizes are chosen once, while the
// record, language and callbacks can be replaced later. Either callback may be empty, which keeps
// its button hidden.
VornOffloadProgressBanner::VornOffloadProgressBanner(VornRAMOffloadLiveProgress progress, VornLanguage language,
                                                     bool compact, std::function<void()> onCancel,
                                                     std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), progress_(std::move(progress)), language_(language), compact_(compact),
      onCancel_(std::move(onCancel)), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("offloadProgressBanner"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(compact_ ? 10 : 14, compact_ ? 8 : 10, compact_ ? 10 : 14, compact_ ? 8 : 10);
    column->setSpacing(compact_ ? 6 : 8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    spinner_ = new VornActivitySpinner(VornGlassTokens::textSecondary(), compact_ ? 12 : 14, this);
    spinner_->setObjectName(QStringLiteral("offloadSpinner"));
    seal_ = new VornCapsuleLabel(this);
    seal_->setObjectName(QStringLiteral("offloadStoppedSymbol"));
    seal_->setLook({.font = vornSystemFont(compact_ ? 12 : 14),
                    .textColor = VornGlassTokens::success(),
                    .horizontalInset = 0,
                    .verticalInset = 0,
                    .symbol = QStringLiteral("checkmark.seal.fill"),
                    .symbolSide = compact_ ? 12.0 : 14.0});
    stepBadge_ = new VornCapsuleLabel(this);
    stepBadge_->setObjectName(QStringLiteral("offloadStepBadge"));
    phaseTitle_ =
        new VornTextLine(vornSystemFont(compact_ ? 11 : 12.5, QFont::DemiBold), VornGlassTokens::textPrimary(), this);
    phaseTitle_->setObjectName(QStringLiteral("offloadPhaseTitle"));
    bytes_ = new VornTextLine(vornMonospacedFont(compact_ ? 9.5 : 10.5, QFont::DemiBold),
                              VornGlassTokens::textSecondary(), this);
    bytes_->setObjectName(QStringLiteral("offloadBytes"));
    // The figures keep their hinted width, so a narrow banner cannot squeeze them.
    bytes_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    percent_ =
        new VornTextLine(vornMonospacedFont(compact_ ? 10.5 : 11.5, QFont::Bold), VornGlassTokens::textPrimary(), this);
    percent_->setObjectName(QStringLiteral("offloadPercent"));
    percent_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cancelButton_ = new VornGlassButton(QString(), false, this);
    cancelButton_->setObjectName(QStringLiteral("offloadCancelButton"));
    cancelButton_->setFont(vornSystemFont(compact_ ? 9.5 : 10.5, QFont::DemiBold));
    // The member is read at the moment of the click, so setOnCancel can swap the callback without
    // a new connection. The test covers a click that arrives with no callback set.
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] {
        if (onCancel_) {
            onCancel_();
        }
    });
    dismissButton_ =
        new VornSymbolButton(QStringLiteral("xmark"), compact_ ? 8.5 : 9.5, VornGlassTokens::textMuted(), 4, this);
    dismissButton_->setObjectName(QStringLiteral("offloadDismissButton"));
    connect(dismissButton_, &QAbstractButton::clicked, this, [this] {
        if (onDismiss_) {
            onDismiss_();
        }
    });
    header->addWidget(spinner_, 0, Qt::AlignVCenter);
    header->addWidget(seal_, 0, Qt::AlignVCenter);
    header->addWidget(stepBadge_, 0, Qt::AlignVCenter);
    header->addWidget(phaseTitle_, 0, Qt::AlignVCenter);
    // The stretching gap pushes the figures and buttons to the trailing end and leaves at least 4
    // between them and the title when space allows.
    header->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    header->addWidget(bytes_, 0, Qt::AlignVCenter);
    header->addWidget(percent_, 0, Qt::AlignVCenter);
    header->addWidget(cancelButton_, 0, Qt::AlignVCenter);
    header->addWidget(dismissButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    track_ = new ProgressTrack(this);
    track_->setObjectName(QStringLiteral("offloadProgressTrack"));
    column->addWidget(track_);

    detail_ = new VornTextLine(vornMonospacedFont(compact_ ? 9.5 : 10.5), VornGlassTokens::textSecondary(), this);
    detail_->setObjectName(QStringLiteral("offloadDetail"));
    // The narrower compact form lets the detail run to a second line.
    detail_->setMaximumLines(compact_ ? 2 : 1);
    column->addWidget(detail_);

    steps_ = new QWidget(this);
    steps_->setObjectName(QStringLiteral("offloadSteps"));
    auto *grid = new VornAdaptiveGridLayout(135, 6, 6, steps_);
    for (int i = 0; i < 4; ++i) {
        stepPills_[i] = new VornCapsuleLabel(steps_);
        // Object names count from 1, as the step numbers do, while the array counts from 0.
        stepPills_[i]->setObjectName(QStringLiteral("offloadStep%1").arg(i + 1));
        // As wide as its cell, its content centred.
        stepPills_[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        grid->addWidget(stepPills_[i]);
    }
    // Compact hides the grid instead of leaving it out, so rebuild can fill the pills without
    // asking which form it serves.
    steps_->setVisible(!compact_);
    column->addWidget(steps_);
    // Must come last: rebuild uses every child pointer without a null check.
    rebuild();
}

// The language is looked up at each call, so texts change with the next rebuild after setLanguage.
QString VornOffloadProgressBanner::t(std::string_view en, std::string_view tr) const
{
    return QString::fromStdString(vornText(en, tr, language_));
}

void VornOffloadProgressBanner::setProgress(const VornRAMOffloadLiveProgress &progress)
{
    progress_ = progress;
    rebuild();
}

void VornOffloadProgressBanner::setLanguage(VornLanguage language)
{
    language_ = language;
    rebuild();
}

// The rebuild is needed because the button shows only while a callback is set; passing an empty
// one hides it.
void VornOffloadProgressBanner::setOnCancel(std::function<void()> onCancel)
{
    onCancel_ = std::move(onCancel);
    rebuild();
}

// As with cancelling, setting or clearing the callback changes whether the button shows.
void VornOffloadProgressBanner::setOnDismiss(std::function<void()> onDismiss)
{
    onDismiss_ = std::move(onDismiss);
    rebuild();
}

QColor VornOffloadProgressBanner::accentColor(const VornRAMOffloadLiveProgress &progress)
{
    // Completion is tested first, so a finished record stays in the success colour even if its
    // last pressure was critical.
    if (progress.isCompletedSummary) {
        return VornGlassTokens::success();
    }
    if (progress.livePressure == "critical") {
        return VornGlassTokens::danger();
    }
    if (progress.livePressure == "warning") {
        return VornGlassTokens::warning();
    }
    return VornGlassTokens::accentViolet();
}

QString VornOffloadProgressBanner::percentText(double fraction)
{
    return QString::number(vornWholePercent(fraction * 100)) + QLatin1Char('%');
}

qreal VornOffloadProgressBanner::fillWidth(double fraction, qreal trackWidth)
{
    if (!(fraction > 0) || trackWidth <= 0) {
        return 0;
    }
    // A fraction past 1 (a record taken as written) fills the track and no more.
    return std::min(trackWidth, std::max(minimumFill, std::min(fraction, 1.0) * trackWidth));
}

// The index counts from 1, like the record's stepIndex. With stepIndex 2 and a running record,
// step 1 is done, step 2 current, and 3 and 4 pending. If that record stops without being a
// completed summary, step 2 falls back to pending. Done and current meet only when a record is
// both a completed summary and running.
VornOffloadProgressBanner::StepState VornOffloadProgressBanner::stepState(const VornRAMOffloadLiveProgress &progress,
                                                                          int index)
{
    const bool done = progress.isCompletedSummary || index < progress.stepIndex;
    const bool current = progress.isRunning && index == progress.stepIndex;
    if (done) {
        return current ? StepState::doneAndCurrent : StepState::done;
    }
    return current ? StepState::current : StepState::pending;
}

qreal VornOffloadProgressBanner::progressFillWidth() const
{
    // The cast holds because the constructor always puts a ProgressTrack here; the member is a
    // plain QWidget since that type is local to this source file.
    return static_cast<ProgressTrack *>(track_)->fill();
}

// Brings the children in line with the stored state. It sets every changing property each time, so
// the result does not depend on what was shown before.
void VornOffloadProgressBanner::rebuild()
{
    const auto &p = progress_;
    const QColor accent = accentColor(p);

    // The spinner and the seal take turns in the same spot; exactly one of them is visible.
    spinner_->setVisible(p.isRunning);
    seal_->setVisible(!p.isRunning);

    stepBadge_->setLook({.font = vornMonospacedFont(compact_ ? 9 : 9.5, QFont::Bold),
                         .textColor = accent,
                         .fill = vornOpacity(accent, 0.24)});
    // Step 2 of 4 reads "STEP 2/4" in English; a completed summary replaces the count altogether.
    const auto step = std::to_string(p.stepIndex) + "/" + std::to_string(p.totalSteps);
    stepBadge_->setText(p.isCompletedSummary
                            ? t("DONE", "TAMAMLANDI")
                            : QString::fromStdString(vornText("STEP " + step, "ADIM " + step, language_)));

    phaseTitle_->setText(t(p.phaseTitleEN, p.phaseTitleTR));

    bytes_->setText(QString::fromStdString(VornByteFormatter::format(p.allocatedBytes) + " / " +
                                           VornByteFormatter::format(p.targetBytes)));
    // The bytes show only during a run with a target of at least 1, so a record without a target
    // displays no meaningless total.
    bytes_->setVisible(p.isRunning && p.targetBytes >= 1);

    percent_->setText(percentText(p.fractionCompleted));
    percent_->setColor(accent);

    cancelButton_->setText(t("Cancel", "İptal"));
    cancelButton_->setAccessibleName(cancelButton_->text());
    // Cancel and dismiss exclude each other through isRunning, and each also needs its callback,
    // so no button appears that would do nothing.
    cancelButton_->setVisible(p.isRunning && static_cast<bool>(onCancel_));
    const QString dismiss = t("Dismiss", "Kapat");
    dismissButton_->setToolTip(dismiss);
    dismissButton_->setAccessibleName(dismiss);
    dismissButton_->setVisible(!p.isRunning && static_cast<bool>(onDismiss_));

    static_cast<ProgressTrack *>(track_)->setLook(p.fractionCompleted, accent, compact_ ? 5 : 7);

    const QString detail = t(p.detailEN, p.detailTR);
    detail_->setText(detail);
    // A hidden line takes no room in the layout, so an empty detail leaves no gap above the steps.
    detail_->setVisible(!detail.isEmpty());

    for (int i = 0; i < 4; ++i) {
        const auto state = stepState(p, i + 1);
        // These starting values are the pending look; the other states override all four.
        QColor colour = VornGlassTokens::textMuted();
        QString symbol = QStringLiteral("circle");
        double opacity = 0.06;
        QFont::Weight weight = QFont::Normal;
        switch (state) {
        case StepState::done:
        case StepState::doneAndCurrent:
            colour = VornGlassTokens::success();
            symbol = QStringLiteral("checkmark.circle.fill");
            // The stronger fill marks the step the record points at, as it does for a current step
            // that is not done.
            opacity = state == StepState::done ? 0.14 : 0.22;
            weight = QFont::DemiBold;
            break;
        case StepState::current:
            colour = accent;
            symbol = QStringLiteral("bolt.circle.fill");
            opacity = 0.22;
            weight = QFont::DemiBold;
            break;
        case StepState::pending: break;
        }
        stepPills_[i]->setLook({.font = vornSystemFont(9.5, weight),
                                .textColor = colour,
                                .fill = vornOpacity(colour, opacity),
                                .horizontalInset = 7,
                                .verticalInset = 3,
                                .symbol = symbol,
                                .symbolSide = 10});
        stepPills_[i]->setText(
            t(stepTitles[static_cast<std::size_t>(i)].en, stepTitles[static_cast<std::size_t>(i)].tr));
    }
    // Read back from the children, so this has to follow the lines that set both texts.
    setAccessibleName(stepBadge_->text() + QLatin1Char(' ') + phaseTitle_->text());
    // The background uses the record's accent too, and changing the children does not guarantee
    // that it is repainted.
    update();
}

void VornOffloadProgressBanner::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    const QColor accent = accentColor(progress_);
    paintVornGlassShape(painter, rect(), compact_ ? 10 : 11, vornOpacity(accent, 0.12), vornOpacity(accent, 0.4));
}

} // namespace vorn
