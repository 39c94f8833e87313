#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace vorn {

// A sequence of text pieces made by a producing thread of its own and read by one consumer.
// Pieces queue without bound, in order. The sequence finishes exactly once: normally, or with the
// error the producer threw. Cancelling (or dropping the stream) stops the producer at once; a
// cancelled stream finishes normally.
class VornAIStream {
public:
    // What the producing thread hands its pieces to.
    class Sink {
    public:
        void yield(std::string piece);

    private:
        friend class VornAIStream;
        struct State;
        explicit Sink(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };
    using Producer = std::function<void(Sink &, std::stop_token)>;

    // Starts `producer` on its own thread. It ends the stream by returning (normally) or by throwing
    // (with that error); when a stop was requested, a throw ends it normally too.
    explicit VornAIStream(Producer producer);
    ~VornAIStream();
    VornAIStream(VornAIStream &&) noexcept = default;
    VornAIStream &operator=(VornAIStream &&) noexcept = default;

    // The next piece, waiting for it; nothing at a normal end; throws the error the stream ended with.
    std::optional<std::string> next();
    // The consumer's stop: later calls of next() see the end at once and the producer is stopped.
    void cancel();

private:
    std::shared_ptr<Sink::State> state_;
    std::jthread producer_;
};

} // namespace vorn
