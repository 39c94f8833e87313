#pragma once

#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn {

// The suite command bus in its least form: commands travel within this process only. The transport
// between programs (session-bus signals and command files) is not built yet; this keeps its rules
// that a listener sees: a command sent while its program does not listen waits as that program's one
// pending command, and a listener that starts takes it when it is at most 25 s old.
//
// Handlers run on the thread that enqueues, outside the bus's lock; the studio enqueues on its GUI
// thread, where its handler must run.
class VornSuiteCommandBus {
public:
    using Handler = std::function<void(const VornSuiteCommandEnvelope &)>;
    using Token = std::uint64_t;

    static constexpr std::chrono::seconds pendingCommandMaxAge{25};

    static VornSuiteCommandBus &shared();

    // Hands the command to every listener of its target program, or keeps it pending (replacing an
    // older pending one) when none listens. True when it was handed on or kept.
    bool enqueue(const VornSuiteCommandEnvelope &envelope);
    // Hands the program's pending command to the handler when it is fresh enough (an older one is
    // dropped), then every command enqueued for the program until `stopListening`.
    Token startListening(VornSuiteApp app, Handler handler,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    void stopListening(Token token);

private:
    struct Listener {
        VornSuiteApp app;
        std::shared_ptr<Handler> handler;
    };
    std::mutex lock_;
    std::map<Token, Listener> listeners_;
    std::map<VornSuiteApp, VornSuiteCommandEnvelope> pending_;
    Token nextToken_ = 1;
};

} // namespace vorn
