#pragma once

#include <stdexcept>
#include <string>

namespace vorn {

// A transfer that did not complete: no answer, a broken connection, a time-out or a cancellation.
// The message is the transport library's own.
class HttpTransportError : public std::runtime_error {
public:
    enum class Kind { failed, timedOut, cancelled };

    HttpTransportError(Kind kind, const std::string &message) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }

private:
    Kind kind_;
};

} // namespace vorn
