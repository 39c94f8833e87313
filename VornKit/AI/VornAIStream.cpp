/*
 * Carries text pieces from a producer thread to one consumer through a queue guarded by a mutex.
 * yield() adds pieces, next() waits for them, and finish() closes the queue with or without an
 * error.
 */
#include "VornKit/AI/VornAIStream.h"

namespace vorn {

struct VornAIStream::Sink::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> pieces;
    bool finished = false;
    std::exception_ptr error;

    void finish(std::exception_ptr failure)
    {
        {
            const std::lock_guard lock(mutex);
            // The first ending wins; a later one cannot replace its error.
            if (finished) {
                return;
            }
            finished = true;
            error = std::move(failure);
        }
        changed.notify_all();
    }
};

void VornAIStream::Sink::yield(std::string piece)
{
    {
        const std::lock_guard lock(state_->mutex);
        // Pieces that arrive after the end are dropped.
        if (state_->finished) {
            return;
        }
        state_->pieces.push_back(std::move(piece));
    }
    state_->changed.notify_all();
}

VornAIStream::VornAIStream(Producer producer) : state_(std::make_shared<Sink::State>())
{
    // The thread holds its own reference to the state and does not use `this`, so the stream can
    // be moved while it runs.
    producer_ = std::jthread([state = state_, producer = std::move(producer)](std::stop_token stop) {
        Sink sink(state);
        try {
            producer(sink, stop);
            state->finish(nullptr);
        } catch (...) {
            state->finish(stop.stop_requested() ? nullptr : std::current_exception());
        }
    });
}

VornAIStream::~VornAIStream()
{
    // A moved-from stream has no state. Destroying `producer_` afterwards joins the thread, so
    // destruction lasts until the producer returns.
    if (state_) {
        cancel();
    }
}

std::optional<std::string> VornAIStream::next()
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->pieces.empty() || state_->finished; });
    // Queued pieces go out before the end or the error is reported.
    if (!state_->pieces.empty()) {
        std::string piece = std::move(state_->pieces.front());
        state_->pieces.pop_front();
        return piece;
    }
    if (state_->error) {
        std::rethrow_exception(state_->error);
    }
    return std::nullopt;
}

void VornAIStream::cancel()
{
    producer_.request_stop();
    {
        const std::lock_guard lock(state_->mutex);
        state_->pieces.clear();
    }
    state_->finish(nullptr);
}

} // namespace vorn
