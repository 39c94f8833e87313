#include "VornKit/Foundation/VornProcessCancellation.h"

#include <csignal>

namespace vorn {
namespace {

// The process group the child leads, or the child alone when it leads none.
void terminate(pid_t process)
{
    if (::kill(-process, SIGTERM) != 0) {
        ::kill(process, SIGTERM);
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
        terminate(*process_);
    }
}

void VornProcessCancellation::attach(pid_t process)
{
    std::lock_guard guard(lock_);
    process_ = process;
    if (cancelled_) {
        terminate(process);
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
