#include "support/gui/GuiStallProbe.h"

#include <QCoreApplication>

#include <algorithm>
#include <fstream>
#include <string>

namespace vorn::test {

namespace {

// Milliseconds this thread has waited, runnable, for a core (the second field of its schedstat); 0 where
// the kernel keeps no such count, which leaves gaps measured on the wall clock alone.
qint64 queuedMilliseconds()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (!(stat >> running >> waiting)) {
        return 0;
    }
    return static_cast<qint64>(waiting / 1000000ULL);
}

} // namespace

GuiStallProbe::GuiStallProbe(std::chrono::milliseconds tick)
{
    timer_.setInterval(static_cast<int>(tick.count()));
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, &GuiStallProbe::turned);
}

void GuiStallProbe::start()
{
    clock_.start();
    lastTurn_ = 0;
    lastQueued_ = queuedMilliseconds();
    longest_ = 0;
    timer_.start();
}

void GuiStallProbe::turned()
{
    const qint64 now = clock_.elapsed();
    const qint64 queued = queuedMilliseconds();
    longest_ = std::max(longest_, now - lastTurn_ - (queued - lastQueued_));
    lastTurn_ = now;
    lastQueued_ = queued;
}

std::chrono::milliseconds GuiStallProbe::longestStall() const
{
    const qint64 sinceLastTurn =
        clock_.isValid() ? clock_.elapsed() - lastTurn_ - (queuedMilliseconds() - lastQueued_) : 0;
    return std::chrono::milliseconds(std::max(longest_, sinceLastTurn));
}

std::chrono::milliseconds GuiStallProbe::measure(const std::function<void()> &action, const std::function<bool()> &done,
                                                 std::chrono::milliseconds limit)
{
    start();
    action();
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // One more turn of the timer, so a stall at the very end is seen too.
    turned();
    timer_.stop();
    return std::chrono::milliseconds(longest_);
}

namespace {

long statusKiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

} // namespace

long residentKiB()
{
    return statusKiB("VmRSS");
}

long peakResidentKiB()
{
    return statusKiB("VmHWM");
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace vorn::test
