#pragma once

#include <mutex>
#include <optional>
#include <sys/types.h>

namespace vorn {

// Cooperative cancellation shared between a run of VornProcessRunner and whoever may stop it.
// Once cancelled it stays cancelled; every later run given it throws before starting anything.
class VornProcessCancellation final {
public:
    VornProcessCancellation() = default;
    VornProcessCancellation(const VornProcessCancellation &) = delete;
    VornProcessCancellation &operator=(const VornProcessCancellation &) = delete;

    bool isCancelled() const;

    // Marks the object cancelled and sends SIGINT to the attached child, if any. Any thread, any number of times.
    void cancel();

    // The runner's side. The child of the run in progress; when it leads a process group (the runner's
    // children do), the SIGINT goes to that whole group. Interrupted at once when already cancelled.
    void attach(pid_t process);
    // Called before the child is reaped, so that a later cancel never signals a reused process id.
    void detach(pid_t process);

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::optional<pid_t> process_;
};

} // namespace vorn
