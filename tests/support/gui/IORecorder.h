/*
 * Installs an observer in IOProbe for as long as the recorder lives and appends each reported
 * event to a list held in a shared State. The calling thread's id is compared with the one stored
 * at construction, so create the recorder on the GUI thread. Reports may arrive on other threads,
 * so the list is touched only under State's mutex, and queries work on copies.
 */
#pragma once

#include "VornKit/Platform/IOProbe.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// Records every file write, file read, file scan and session-bus call the kit reports while it lives, and whether
// each ran on the GUI thread (the thread that made the recorder).
class IORecorder {
public:
    struct Event {
        IOProbe::Kind kind;
        std::string what;
        bool onGuiThread;
    };

    IORecorder() : state_(std::make_shared<State>())
    {
        state_->guiThread = std::this_thread::get_id();
        // The lambda holds its own reference to the state, not `this`, so a call still running
        // while the recorder is destroyed writes to live memory.
        IOProbe::observe([state = state_](IOProbe::Kind kind, std::string_view what) {
            const bool onGui = std::this_thread::get_id() == state->guiThread;
            const std::lock_guard guard(state->lock);
            state->events.push_back({kind, std::string(what), onGui});
        });
    }
    // Leaves an empty observer behind; one installed before this recorder is not put back.
    ~IORecorder() { IOProbe::observe({}); }
    IORecorder(const IORecorder &) = delete;
    IORecorder &operator=(const IORecorder &) = delete;

    std::vector<Event> events() const
    {
        const std::lock_guard guard(state_->lock);
        return state_->events;
    }
    std::vector<Event> onGuiThread() const
    {
        auto all = events();
        std::erase_if(all, [](const Event &event) { return !event.onGuiThread; });
        return all;
    }
    // An empty `what` counts all events of the kind. The filter runs on a copy after the lock is
    // released, so it may call the recorder itself.
    std::size_t count(IOProbe::Kind kind, const std::function<bool(const std::string &)> &what = {}) const
    {
        const auto all = events();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Event &event) {
            return event.kind == kind && (!what || what(event.what));
        }));
    }
    void clear()
    {
        const std::lock_guard guard(state_->lock);
        state_->events.clear();
    }

    static const char *name(IOProbe::Kind kind)
    {
        switch (kind) {
        case IOProbe::Kind::fileWrite: return "file write";
        case IOProbe::Kind::fileRead: return "file read";
        case IOProbe::Kind::fileScan: return "file scan";
        case IOProbe::Kind::busCall: return "bus call";
        }
        return "?";
    }
    // "file write /x/y; bus call NameHasOwner", for a failure message.
    static std::string describe(const std::vector<Event> &events)
    {
        std::string text;
        for (const auto &event : events) {
            text += (text.empty() ? "" : "; ") + std::string(name(event.kind)) + " " + event.what;
        }
        return text;
    }

private:
    struct State {
        std::thread::id guiThread;
        std::mutex lock;
        std::vector<Event> events;
    };
    std::shared_ptr<State> state_;
};

} // namespace vorn::test
