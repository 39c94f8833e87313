#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vorn::test {

// The GUI thread's longest wait between turns of a short timer while it runs: how long the window would
// have kept the user waiting. A handler that blocks for five seconds shows as a five-second gap once the
// timer fires again, so measure across the whole action and the waiting after it.
// Time the thread sat ready while other processes had every core is left out of a gap (the kernel's
// run-queue wait): on a loaded test machine that is the machine's stall, not the window's. Work and
// blocking on the thread still count in full.
class GuiStallProbe : public QObject {
public:
    // What a test allows one action to hold the window: a tripwire for work or waiting that grows with
    // the data, not a speed target. Set well above what these actions cost on an idle machine (under
    // 100 ms), so a loaded two-core test machine, whose time slices and page faults count as the
    // thread's own, does not trip it; speed is measured in bench/.
    static constexpr std::chrono::milliseconds answeringBound{500};

    explicit GuiStallProbe(std::chrono::milliseconds tick = std::chrono::milliseconds(5));

    // Starts (or starts again) from now, forgetting what was seen.
    void start();
    // The longest gap seen, the time since the last turn included.
    std::chrono::milliseconds longestStall() const;

    // Runs `action` on the GUI thread, then turns the event loop until `done` holds (or `limit` passes);
    // returns the longest stall across both.
    std::chrono::milliseconds measure(const std::function<void()> &action, const std::function<bool()> &done,
                                      std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    void turned();

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTurn_ = 0;
    qint64 lastQueued_ = 0;
    qint64 longest_ = 0;
};

// The process's resident memory now and at its peak, in KiB; the peak can be reset (Linux's clear_refs),
// so a test sees the peak of one action.
long residentKiB();
long peakResidentKiB();
void resetPeakResident();

} // namespace vorn::test
