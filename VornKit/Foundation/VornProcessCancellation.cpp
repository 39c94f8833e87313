#include "VornKit/Foundation/VornProcessCancellation.h"

#include <csignal>

namespace vorn {
namespace {

// The process group the child leads, or the child alone when it leads none. An interrupt, not a
// termination: a database client cancels its statement on the server before it exits, where a SIGTERM
// would leave the statement running there. The runner terminates a child that stays.
void interrupt(pid_t process)
{
    if (::kill(-process, SIGINT) != 0) {
        ::kill(process, SIGINT);
    }
}

} // namespace

bool VornProcessCancellation::isCancelled() const
{
    std::lock_guard guard(lock_);
    return cancelled_;
}

void VornProcessCancellation::cancel()
{
    std::lock_guard guard(lock_);
    cancelled_ = true;
    if (process_) {
        interrupt(*process_);
    }
}

void VornProcessCancellation::attach(pid_t process)
{
    std::lock_guard guard(lock_);
    process_ = process;
    if (cancelled_) {
        interrupt(process);
    }
}

void VornProcessCancellation::detach(pid_t process)
{
    std::lock_guard guard(lock_);
    if (process_ == process) {
        process_.reset();
    }
}

} // namespace vorn
