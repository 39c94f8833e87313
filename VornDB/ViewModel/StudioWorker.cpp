/*
 * Runs a strand's jobs one at a time, in posting order, on the global thread pool; a flag kept
 * under the lock allows one drain at a time.
 */
#include "VornDB/ViewModel/StudioWorker.h"

namespace vorndb {

void SerialStrand::post(std::function<void()> job)
{
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    if (!draining_) {
        draining_ = true;
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
    }
}

void SerialStrand::drain()
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(lock_);
            if (jobs_.empty()) {
                draining_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called with the lock released, so a job may itself post to this strand.
        job();
    }
}

} // namespace vorndb
