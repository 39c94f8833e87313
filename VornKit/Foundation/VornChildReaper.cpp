#include "VornKit/Foundation/VornChildReaper.h"

#include "VornKit/Foundation/VornExecutor.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// Short enough that a quick child leaves no zombie for long, long enough to cost nothing.
constexpr std::chrono::milliseconds kPollInterval{100};

std::mutex lock;
std::vector<pid_t> children;
bool polling = false;

// True when `child` is gone: reaped now, or not ours to reap any more.
bool reaped(pid_t child)
{
    int status = 0;
    pid_t result = 0;
    do {
        result = ::waitpid(child, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

// A poller the executor drops before it ran must not leave `polling` set, or no later child is reaped.
struct DroppedPollerReset {
    bool ran = false;
    ~DroppedPollerReset()
    {
        if (!ran) {
            const std::lock_guard guard(lock);
            polling = false;
        }
    }
};

void pollChildren(std::stop_token stop)
{
    for (;;) {
        {
            const std::lock_guard guard(lock);
            std::erase_if(children, reaped);
            if (children.empty()) {
                polling = false;
                return;
            }
        }
        if (!VornExecutor::pause(kPollInterval, stop)) {
            const std::lock_guard guard(lock);
            polling = false;
            return;
        }
    }
}

} // namespace

void VornChildReaper::reap(pid_t child)
{
    {
        const std::lock_guard guard(lock);
        children.push_back(child);
        if (std::exchange(polling, true)) {
            return;
        }
    }
    (void)VornExecutor::shared().post([reset = std::make_shared<DroppedPollerReset>()](std::stop_token stop) {
        reset->ran = true;
        pollChildren(std::move(stop));
    });
}

} // namespace vorn
