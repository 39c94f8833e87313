#include "VornKit/Suite/VornSuiteCommandBus.h"

#include <memory>
#include <utility>

namespace vorn {

VornSuiteCommandBus &VornSuiteCommandBus::shared()
{
    static VornSuiteCommandBus bus;
    return bus;
}

bool VornSuiteCommandBus::enqueue(const VornSuiteCommandEnvelope &envelope)
{
    std::vector<std::shared_ptr<Handler>> receivers;
    {
        std::lock_guard guard(lock_);
        for (const auto &[token, listener] : listeners_) {
            if (listener.app == envelope.targetApp) {
                receivers.push_back(listener.handler);
            }
        }
        if (receivers.empty()) {
            pending_.insert_or_assign(envelope.targetApp, envelope);
            return true;
        }
    }
    // Outside the lock: a handler may start or stop listening, or enqueue again.
    for (const auto &handler : receivers) {
        (*handler)(envelope);
    }
    return true;
}

VornSuiteCommandBus::Token VornSuiteCommandBus::startListening(VornSuiteApp app, Handler handler,
                                                               std::chrono::system_clock::time_point now)
{
    auto shared = std::make_shared<Handler>(std::move(handler));
    std::optional<VornSuiteCommandEnvelope> waiting;
    Token token = 0;
    {
        std::lock_guard guard(lock_);
        token = nextToken_++;
        listeners_.emplace(token, Listener{app, shared});
        if (const auto found = pending_.find(app); found != pending_.end()) {
            if (now - found->second.timestamp <= pendingCommandMaxAge) {
                waiting = found->second;
            }
            pending_.erase(found);
        }
    }
    if (waiting) {
        (*shared)(*waiting);
    }
    return token;
}

void VornSuiteCommandBus::stopListening(Token token)
{
    std::lock_guard guard(lock_);
    listeners_.erase(token);
}

} // namespace vorn
