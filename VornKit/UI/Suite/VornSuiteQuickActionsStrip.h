#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/Suite/VornSuiteCommandKind.h"
#include "VornKit/Suite/VornSuiteCommandResult.h"
#include "VornKit/Suite/VornSuiteLiveStatus.h"
#include "VornKit/Suite/VornVirtualMemorySummary.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace vorn {

class VornSuiteActionChip;

// A row of chips that fire commands at the suite's memory, process and sensor programs. The group
// of chips aimed at the hosting program is never shown, nor that of a program that can be neither
// found as a command line nor as an installed entry; with no group left the strip takes no room.
//
// Which programs are available is looked up off the GUI thread when the strip is made and on `refresh`
// (no chip shows before the first answer); inputs redraw from the last answer. Taps run off the GUI
// thread too, and the outcome of every tap is one message to `onFeedback`, given while the strip lives.
class VornSuiteQuickActionsStrip : public QWidget {
    Q_OBJECT
public:
    using Feedback = std::function<void(const QString &message)>;

    VornSuiteQuickActionsStrip(VornSuiteApp currentApp, std::optional<VornVirtualMemorySummary> vmSummary,
                               std::optional<VornKillLiveStatus> killStatus, VornLanguage language, bool compact,
                               Feedback onFeedback, QWidget *parent = nullptr);
    ~VornSuiteQuickActionsStrip() override;

    VornSuiteApp currentApp() const { return currentApp_; }
    VornLanguage language() const { return language_; }
    bool isCompact() const { return compact_; }
    // True while no chip is shown: the strip is then hidden and its size hint empty.
    bool isEmpty() const { return chips_.empty(); }

    void setVMSummary(std::optional<VornVirtualMemorySummary> summary);
    void setKillStatus(std::optional<VornKillLiveStatus> status);
    void setLanguage(VornLanguage language);
    void setCompact(bool compact);
    void setOnFeedback(Feedback onFeedback) { onFeedback_ = std::move(onFeedback); }
    // Asks again, off the GUI thread, which programs are available and shows the chips that follow.
    void refresh();
    // True from a lookup's start until its answer is shown.
    bool isLookingUp() const { return lookingUp_; }
    // What a host already knows; a lookup still running is dropped.
    void setAvailablePrograms(std::set<VornSuiteApp> programs);

    // Its command line is found without extra folders, or it is installed. Looks at the disk.
    static bool isAvailable(VornSuiteApp app);
    // The suite programs the chips reach that are available. Looks at the disk.
    static std::set<VornSuiteApp> availablePrograms();
    // The message of a finished command-line run: its summary, else the chip's own text on success
    // and "<Program> CLI is unavailable" on failure.
    static QString headlessMessage(const VornSuiteCommandResult &result, VornSuiteApp target, const std::string &en,
                                   const std::string &tr, VornLanguage language);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setVisible(bool visible) override;

signals:
    // A lookup's answer is shown.
    void refreshed();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Chip;

    std::vector<Chip> chipsToShow() const;
    void rebuild();
    void tap(VornSuiteCommandKind kind);
    void trigger(const Chip &chip);
    void sendThroughBus(const Chip &chip);

    VornSuiteApp currentApp_;
    std::optional<VornVirtualMemorySummary> vmSummary_;
    std::optional<VornKillLiveStatus> killStatus_;
    VornLanguage language_;
    bool compact_;
    Feedback onFeedback_;
    std::set<VornSuiteApp> available_;
    std::uint64_t lookups_ = 0; // only the latest lookup's answer is shown
    bool lookingUp_ = false;

    QScrollArea *scroll_ = nullptr;
    QWidget *row_ = nullptr;
    QHBoxLayout *rowLayout_ = nullptr;
    QWidget *header_ = nullptr;
    QLabel *headerTitle_ = nullptr;
    std::map<VornSuiteCommandKind, VornSuiteActionChip *> chips_;
    std::vector<Chip> shown_;
    bool hiddenWhileEmpty_ = false;
};

} // namespace vorn
