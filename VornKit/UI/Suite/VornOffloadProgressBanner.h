#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Suite/VornRAMLiveStatus.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace vorn {

class VornActivitySpinner;
class VornCapsuleLabel;
class VornGlassButton;
class VornTextLine;

// The progress of the memory program's offload as its record says: the step of four, a percentage
// and bar, the program's phase and detail texts, the bytes reached, and Cancel (while it runs) or
// dismiss (once it stopped) when the host gives those actions. It reads nothing and starts nothing:
// the host passes each new record in. Compact drops the step grid and shrinks the rest.
class VornOffloadProgressBanner : public QWidget {
    Q_OBJECT
public:
    enum class StepState { pending, current, done, doneAndCurrent };

    VornOffloadProgressBanner(VornRAMOffloadLiveProgress progress, VornLanguage language, bool compact = false,
                              std::function<void()> onCancel = {}, std::function<void()> onDismiss = {},
                              QWidget *parent = nullptr);

    const VornRAMOffloadLiveProgress &progress() const { return progress_; }
    void setProgress(const VornRAMOffloadLiveProgress &progress);
    VornLanguage language() const { return language_; }
    void setLanguage(VornLanguage language);
    bool isCompact() const { return compact_; }
    void setOnCancel(std::function<void()> onCancel);
    void setOnDismiss(std::function<void()> onDismiss);

    // Success once finished, else the pressure's colour ("critical", "warning"; exact words), else violet.
    static QColor accentColor(const VornRAMOffloadLiveProgress &progress);
    // "13%" for 0.125; not-a-number reads "0%".
    static QString percentText(double fraction);
    // At least 6 points for any fraction above zero, never past the track; nothing for NaN or zero.
    static qreal fillWidth(double fraction, qreal trackWidth);
    static StepState stepState(const VornRAMOffloadLiveProgress &progress, int index);
    qreal progressFillWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString t(std::string_view en, std::string_view tr) const;
    void rebuild();

    VornRAMOffloadLiveProgress progress_;
    VornLanguage language_;
    bool compact_;
    std::function<void()> onCancel_;
    std::function<void()> onDismiss_;

    VornActivitySpinner *spinner_ = nullptr;
    VornCapsuleLabel *seal_ = nullptr;
    VornCapsuleLabel *stepBadge_ = nullptr;
    VornTextLine *phaseTitle_ = nullptr;
    VornTextLine *bytes_ = nullptr;
    VornTextLine *percent_ = nullptr;
    VornGlassButton *cancelButton_ = nullptr;
    QAbstractButton *dismissButton_ = nullptr;
    QWidget *track_ = nullptr;
    VornTextLine *detail_ = nullptr;
    QWidget *steps_ = nullptr;
    VornCapsuleLabel *stepPills_[4] = {};
};

} // namespace vorn
