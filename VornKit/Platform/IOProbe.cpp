/*
 * Keeps the one installed observer behind a mutex and mirrors its presence in an atomic flag,
 * which report tests before it calls deliver.
 */
#include "VornKit/Platform/IOProbe.h"

#include <memory>
#include <mutex>

namespace vorn {

namespace {

std::mutex observerLock;
std::shared_ptr<const IOProbe::Observer> installedObserver;

} // namespace

std::atomic<bool> IOProbe::active_{false};

void IOProbe::observe(Observer observer)
{
    const std::lock_guard guard(observerLock);
    installedObserver = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
    active_.store(installedObserver != nullptr, std::memory_order_relaxed);
}

void IOProbe::deliver(Kind kind, std::string_view what)
{
    // The copied pointer keeps the observer alive and lets it run unlocked, so it may itself call
    // observe.
    std::shared_ptr<const Observer> observer;
    {
        const std::lock_guard guard(observerLock);
        observer = installedObserver;
    }
    if (observer) {
        (*observer)(kind, what);
    }
}

} // namespace vorn
