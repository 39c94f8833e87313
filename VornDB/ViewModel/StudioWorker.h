#pragma once

#include "VornKit/Qt/VornQtExecutor.h"

#include <functional>
#include <memory>
#include <utility>

namespace vorndb {

// Calls an action's optional completion callback.
inline void callDone(const std::function<void()> &done)
{
    if (done) {
        done();
    }
}

// Jobs that run one after another on the program's executor, in the order they were posted: the
// executor of one database session, whose calls must never interleave.
class SerialStrand {
public:
    SerialStrand() : strand_(vorn::VornExecutor::shared().makeStrand()) {}
    template <typename Job> void post(Job job) { vorn::VornQtExecutor::post(&strand_, std::move(job)); }
    vorn::VornExecutor::Strand *executorStrand() { return &strand_; }

private:
    vorn::VornExecutor::Strand strand_;
};

template <typename Value> using WorkerOutcome = vorn::VornWorkerOutcome<Value>;

// Runs `work` on the strand (or anywhere on the executor without one) and hands its outcome to
// `done` on the GUI thread, unless `owner` is gone by then.
template <typename Owner, typename Work, typename Done>
void runOnWorker(Owner *owner, const std::shared_ptr<SerialStrand> &strand, Work work, Done done)
{
    vorn::VornQtExecutor::run(owner, strand ? strand->executorStrand() : nullptr, std::move(work), std::move(done));
}

// Waits, up to `bound`, for the work handed over by runOnWorker and SerialStrand; false on time-out.
inline bool waitForWorkers(std::chrono::milliseconds bound)
{
    return vorn::VornQtExecutor::waitForDone(bound);
}

} // namespace vorndb
