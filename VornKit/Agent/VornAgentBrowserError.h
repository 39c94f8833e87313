#pragma once

#include <exception>
#include <string>

namespace vorn {

// A failure of the agent browser client: the domain "VornAgentBrowserBridge", an HTTP-like code and
// an English message. Transport failures are HttpTransportError instead.
class VornAgentBrowserError : public std::exception {
public:
    static constexpr const char *bridgeDomain = "VornAgentBrowserBridge";

    VornAgentBrowserError(long code, std::string message) : code_(code), message_(std::move(message)) {}

    const std::string &domain() const { return domain_; }
    long code() const { return code_; }
    const std::string &message() const { return message_; }
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string domain_ = bridgeDomain;
    long code_;
    std::string message_;
};

} // namespace vorn
