#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vorndb {

// Calls an action's optional completion callback.
inline void callDone(const std::function<void()> &done)
{
    if (done) {
        done();
    }
}

// Jobs that run one after another on the shared thread pool, in the order they were posted: the
// executor of one database session, whose calls must never interleave.
class SerialStrand : public std::enable_shared_from_this<SerialStrand> {
public:
    void post(std::function<void()> job);

private:
    void drain();

    std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
    bool draining_ = false;
};

// A worker's value, or the error it threw.
template <typename Value> struct WorkerOutcome {
    std::optional<Value> value{};
    std::exception_ptr error{};
    bool succeeded() const { return value.has_value(); }
};

// Runs `work` on the strand (or anywhere on the shared pool without one) and hands its outcome to
// `done` on the GUI thread, unless `owner` is gone by then.
template <typename Owner, typename Work, typename Done>
void runOnWorker(Owner *owner, const std::shared_ptr<SerialStrand> &strand, Work work, Done done)
{
    using Value = decltype(work());
    auto job = [guard = QPointer<Owner>(owner), work = std::move(work), done = std::move(done)]() mutable {
        auto outcome = std::make_shared<WorkerOutcome<Value>>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // The application object outlives every view model; the guard is read on its thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), outcome]() mutable {
                if (guard) {
                    done(std::move(*outcome));
                }
            },
            Qt::QueuedConnection);
    };
    if (strand) {
        strand->post(std::move(job));
    } else {
        QThreadPool::globalInstance()->start(std::move(job));
    }
}

} // namespace vorndb
