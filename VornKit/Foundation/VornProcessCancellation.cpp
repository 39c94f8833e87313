#include "VornKit/Foundation/VornProcessCancellation.h"

#include <csignal>

namespace vorn {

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
        ::kill(*process_, SIGTERM);
    }
}

void VornProcessCancellation::attach(pid_t process)
{
    std::lock_guard guard(lock_);
    process_ = process;
    if (cancelled_) {
        ::kill(process, SIGTERM);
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
