#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorn {

struct Notification {
    std::string name;
    std::any object;
};

// In-process notifications: observers keyed by name, called synchronously on the posting thread.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    Token addObserver(std::string name, Handler handler);
    void removeObserver(Token token);
    // Observers are called outside the lock, so a handler may add or remove observers.
    void post(const std::string &name, std::any object = {}) const;

private:
    struct Observer {
        Token token;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
    Token nextToken_ = 1;
};

// Removes its observer when it goes out of scope.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(NotificationCenter &center, std::string name, NotificationCenter::Handler handler);
    ~NotificationObservation();
    NotificationObservation(NotificationObservation &&other) noexcept;
    NotificationObservation &operator=(NotificationObservation &&other) noexcept;
    NotificationObservation(const NotificationObservation &) = delete;
    NotificationObservation &operator=(const NotificationObservation &) = delete;

private:
    NotificationCenter *center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

} // namespace vorn
