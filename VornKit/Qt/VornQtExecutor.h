#pragma once

// The Qt side of the kit executor (QtCore only): work runs on the program's one executor and its
// outcome comes back to the GUI thread only while the object that asked for it lives.

#include "VornKit/Foundation/VornExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vorn {

// A worker's value, or the error it threw.
template <typename Value> struct VornWorkerOutcome {
    std::optional<Value> value{};
    std::exception_ptr error{};
    bool succeeded() const { return value.has_value(); }
};

class VornQtExecutor {
public:
    // Runs `work` (taking a std::stop_token, or nothing) on `strand`, or anywhere in the pool without
    // one, and hands its outcome to `done` on the GUI thread unless `owner` is gone by then. A job the
    // quit drops never calls `done`.
    template <typename Owner, typename Work, typename Done>
    static void run(Owner *owner, VornExecutor::Strand *strand, Work work, Done done)
    {
        using Value = decltype(call(work, std::stop_token()));
        post(strand, [guard = QPointer<Owner>(owner), work = std::move(work),
                      done = std::move(done)](std::stop_token stop) mutable {
            auto outcome = std::make_shared<VornWorkerOutcome<Value>>();
            try {
                outcome->value.emplace(call(work, stop));
            } catch (...) {
                outcome->error = std::current_exception();
            }
            deliver([guard, done = std::move(done), outcome]() mutable {
                // The guard is read here, on the GUI thread that destroys the owner.
                if (guard) {
                    done(std::move(*outcome));
                }
            });
        });
    }

    // Runs `job` on `strand` (or anywhere in the pool), counted until it has run or been dropped.
    template <typename Job> static void post(VornExecutor::Strand *strand, Job job)
    {
        auto counted = [ticket = std::make_shared<Ticket>(), job = std::move(job)](std::stop_token stop) mutable {
            call(job, std::move(stop));
        };
        if (strand != nullptr) {
            (void)strand->post(std::move(counted));
        } else {
            (void)VornExecutor::shared().post(std::move(counted));
        }
    }

    // Waits until every job handed over here has run or been dropped, or `bound` has passed: a quit
    // lets what the interface started finish before it closes what that work uses. False on time-out.
    static bool waitForDone(std::chrono::milliseconds bound)
    {
        auto &pending = inFlight();
        std::unique_lock held(pending.lock);
        return pending.settled.wait_for(held, bound, [&] { return pending.count == 0; });
    }

    // Runs `job` on the GUI thread later; dropped when there is no application (any more).
    template <typename Job> static void deliver(Job job)
    {
        if (auto *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
        }
    }

private:
    struct InFlight {
        std::mutex lock;
        std::condition_variable settled;
        std::size_t count = 0;
    };
    static InFlight &inFlight()
    {
        // Never destroyed: a job let go at a quit may end after the program's statics are gone.
        static auto *pending = new InFlight;
        return *pending;
    }
    // Counts its job from the post until the job's captures go, which is after it ran or was dropped.
    struct Ticket {
        Ticket()
        {
            const std::lock_guard guard(inFlight().lock);
            ++inFlight().count;
        }
        ~Ticket()
        {
            auto &pending = inFlight();
            {
                const std::lock_guard guard(pending.lock);
                --pending.count;
            }
            pending.settled.notify_all();
        }
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
    };

    template <typename Work> static decltype(auto) call(Work &work, std::stop_token stop)
    {
        if constexpr (std::is_invocable_v<Work &, std::stop_token>) {
            return work(std::move(stop));
        } else {
            return work();
        }
    }
};

} // namespace vorn
