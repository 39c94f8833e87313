#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/Suite/VornSuiteCommandKind.h"
#include "VornKit/Suite/VornSuiteCommandResult.h"
#include "VornKit/Suite/VornSuiteLiveStatus.h"
#include "VornKit/Suite/VornVirtualMemorySummary.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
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
// The strip keeps nothing but its inputs. Which programs are available is asked again whenever an
// input changes and on `refresh`. The outcome of every tap is one message to `onFeedback`.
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
    // Asks again which programs are available and shows the chips that follow.
    void refresh();

    // Its command line is found without extra folders, or it is installed.
    static bool isAvailable(VornSuiteApp app);
    // The message of a finished command-line run: its summary, else the chip's own text on success
    // and "<Program> CLI is unavailable" on failure.
    static QString headlessMessage(const VornSuiteCommandResult &result, VornSuiteApp target, const std::string &en,
                                   const std::string &tr, VornLanguage language);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Chip;

    std::vector<Chip> chipsToShow() const;
    void rebuild();
    void tap(VornSuiteCommandKind kind);
    void trigger(const Chip &chip) const;
    void sendThroughBus(const Chip &chip) const;

    VornSuiteApp currentApp_;
    std::optional<VornVirtualMemorySummary> vmSummary_;
    std::optional<VornKillLiveStatus> killStatus_;
    VornLanguage language_;
    bool compact_;
    Feedback onFeedback_;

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
