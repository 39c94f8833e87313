#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/Suite/VornSuiteCommandKind.h"
#include "VornKit/Suite/VornVirtualMemorySummary.h"
#include "VornKit/UI/Glass/VornGlassCard.h"

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace vorn {

class VornCapsuleLabel;
class VornGlassButton;
class VornMemoryGaugeBar;
class VornMemoryStatPill;

// The machine's memory and the memory program's extra space on one card: status badges, a physical
// and a virtual gauge, four figures, and buttons that hand commands to the memory program. It reads
// no memory itself: the host passes each new summary in.
//
// The buttons show only while the memory program's command line or installed program can be found
// (looked up again with every new summary or language, and on `refresh`). Offload and Thaw run the command
// line off the GUI thread and report through `onFeedback` (nothing once the card is gone); Disk Lab
// goes to the program itself and reports nothing.
class VornVirtualMemoryGaugeCard : public VornGlassCard {
    Q_OBJECT
public:
    using Feedback = std::function<void(const QString &message)>;

    static constexpr double commandTimeoutSeconds = 45;

    VornVirtualMemoryGaugeCard(VornVirtualMemorySummary summary, VornLanguage language, QColor accentColor,
                               VornSuiteApp sourceApp, Feedback onFeedback = {}, QWidget *parent = nullptr);

    const VornVirtualMemorySummary &summary() const { return summary_; }
    void setSummary(const VornVirtualMemorySummary &summary);
    VornLanguage language() const { return language_; }
    void setLanguage(VornLanguage language);
    void setOnFeedback(Feedback onFeedback) { onFeedback_ = std::move(onFeedback); }

    // Critical pressure, else the memory program's own disks, else swap in use, else calm. Warning
    // pressure alone leaves the card calm.
    static QColor statusColor(const VornVirtualMemorySummary &summary);

    // Looks again for the memory program and redraws.
    void refresh();

private:
    QString t(std::string_view en, std::string_view tr) const;
    void runCommand(VornSuiteCommandKind kind);
    void sendDiskLabCommand();
    void updateHeader(const QColor &status);
    void updateGauges(const QColor &status);
    void updateFigures();

    VornVirtualMemorySummary summary_;
    VornLanguage language_;
    QColor accentColor_;
    VornSuiteApp sourceApp_;
    Feedback onFeedback_;

    QWidget *header_ = nullptr;
    QWidget *buttons_ = nullptr;
    VornCapsuleLabel *title_ = nullptr;
    VornCapsuleLabel *stateBadge_ = nullptr;
    VornCapsuleLabel *liveBadge_ = nullptr;
    VornCapsuleLabel *effectiveBadge_ = nullptr;
    VornGlassButton *offloadButton_ = nullptr;
    VornGlassButton *thawButton_ = nullptr;
    VornGlassButton *diskLabButton_ = nullptr;
    VornMemoryGaugeBar *physicalGauge_ = nullptr;
    VornMemoryGaugeBar *virtualGauge_ = nullptr;
    VornMemoryStatPill *swapPill_ = nullptr;
    VornMemoryStatPill *poolsPill_ = nullptr;
    VornMemoryStatPill *sparsePill_ = nullptr;
    VornMemoryStatPill *ramDiskPill_ = nullptr;
};

} // namespace vorn
