#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/Suite/VornSuiteCommandKind.h"
#include "VornKit/Suite/VornVirtualMemorySummary.h"
#include "VornKit/UI/Glass/VornGlassCard.h"

#include <QColor>
#include <QString>

#include <cstdint>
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
// (looked up off the GUI thread when the card is made and on `refresh`; no button shows before the first
// answer). Offload and Thaw run the command line off the GUI thread and report through `onFeedback`
// (nothing once the card is gone); Disk Lab goes to the program itself, off the GUI thread too, and
// reports nothing.
class VornVirtualMemoryGaugeCard : public VornGlassCard {
    Q_OBJECT
public:
    using Feedback = std::function<void(const QString &message)>;

    static constexpr double commandTimeoutSeconds = 45;

    // Whether the memory program is installed, and whether it can be reached at all (installed, or its
    // command line found).
    struct MemoryProgramReach {
        bool installed = false;
        bool reachable = false;
        bool operator==(const MemoryProgramReach &) const = default;
    };
    // Looks at the disk.
    static MemoryProgramReach memoryProgramReach();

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

    // Looks again for the memory program off the GUI thread, and redraws.
    void refresh();
    // True from a lookup's start until its answer is shown.
    bool isLookingUp() const { return lookingUp_; }
    // What a host already knows; a lookup still running is dropped.
    void setMemoryProgramReach(MemoryProgramReach reach);

signals:
    // A lookup's answer is shown.
    void refreshed();

private:
    void redraw();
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
    MemoryProgramReach reach_;
    std::uint64_t lookups_ = 0; // only the latest lookup's answer is shown
    bool lookingUp_ = false;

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
