/*
 * Holds the process-wide bus and the in-process form of it, which passes notifications straight to
 * observers. Observers are kept under a lock by token; posting copies the matching ones, releases
 * the lock and calls them one by one on the posting thread.
 */
#include "VornKit/Suite/VornSuiteSessionBus.h"

#include <map>
#include <mutex>
#include <vector>

namespace vorn {

struct VornInProcessSuiteBus::State {
    std::mutex lock;
    // Held by shared pointer so that a copy taken for delivery keeps the function alive while it
    // runs, even if it is removed meanwhile.
    std::map<Token, std::pair<std::string, std::shared_ptr<Observer>>> observers;
    Token next = 1;
};

namespace {

std::mutex sharedLock;
// Created on first use; callers must hold sharedLock, as the reference outlives this call.
std::shared_ptr<VornSuiteSessionBus> &sharedSlot()
{
    static std::shared_ptr<VornSuiteSessionBus> bus = std::make_shared<VornInProcessSuiteBus>();
    return bus;
}

} // namespace

std::shared_ptr<VornSuiteSessionBus> VornSuiteSessionBus::shared()
{
    std::lock_guard guard(sharedLock);
    return sharedSlot();
}

void VornSuiteSessionBus::setShared(std::shared_ptr<VornSuiteSessionBus> bus)
{
    std::lock_guard guard(sharedLock);
    sharedSlot() = bus ? std::move(bus) : std::make_shared<VornInProcessSuiteBus>();
}

VornInProcessSuiteBus::VornInProcessSuiteBus() : state_(std::make_shared<State>()) {}

void VornInProcessSuiteBus::post(const std::string &name, const std::string &object)
{
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> receivers;
    {
        std::lock_guard guard(state_->lock);
        for (const auto &[token, entry] : state_->observers) {
            if (entry.first == name) {
                receivers.emplace_back(token, entry.second);
            }
        }
    }
    // Called without the lock, so an observer may itself post, observe or remove without a
    // deadlock.
    for (const auto &[token, observer] : receivers) {
        {
            // An observer removed by an earlier one in this same delivery is not called.
            std::lock_guard guard(state_->lock);
            if (!state_->observers.contains(token)) {
                continue;
            }
        }
        (*observer)(object);
    }
}

VornSuiteSessionBus::Token VornInProcessSuiteBus::observe(const std::string &name, Observer observer)
{
    std::lock_guard guard(state_->lock);
    // Tokens count up and are not reused after a removal.
    const auto token = state_->next++;
    state_->observers.emplace(token, std::pair{name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void VornInProcessSuiteBus::removeObserver(Token token)
{
    std::lock_guard guard(state_->lock);
    state_->observers.erase(token);
}

} // namespace vorn
