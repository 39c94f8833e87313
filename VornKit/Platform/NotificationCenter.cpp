/*
 * Keeps named handlers in a list behind a mutex and calls the matching ones in the order they were
 * added. NotificationObservation ties one registration to an object's lifetime and holds a plain
 * pointer to the center, which must therefore outlive it.
 */
#include "VornKit/Platform/NotificationCenter.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vorn {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Handler handler)
{
    std::lock_guard lock(mutex_);
    // Tokens count up from 1, so the 0 in a default observation names no observer.
    const Token token = nextToken_++;
    observers_.push_back({token, std::move(name), std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const Observer &observer) { return observer.token == token; });
}

void NotificationCenter::post(const std::string &name, std::any object) const
{
    // Sharing the handlers keeps them alive once the lock is gone. One removed while a post is
    // under way can therefore still be called.
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto &observer : observers_) {
            if (observer.name == name) {
                handlers.push_back(observer.handler);
            }
        }
    }
    const Notification notification{name, std::move(object)};
    for (const auto &handler : handlers) {
        (*handler)(notification);
    }
}

NotificationObservation::NotificationObservation(NotificationCenter &center, std::string name,
                                                 NotificationCenter::Handler handler)
    : center_(&center), token_(center.addObserver(std::move(name), std::move(handler)))
{
}

NotificationObservation::~NotificationObservation()
{
    if (center_ != nullptr) {
        center_->removeObserver(token_);
    }
}

NotificationObservation::NotificationObservation(NotificationObservation &&other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(other.token_)
{
}

NotificationObservation &NotificationObservation::operator=(NotificationObservation &&other) noexcept
{
    if (this != &other) {
        // Drops the observer held so far; otherwise it would stay registered with nobody left to
        // remove it.
        if (center_ != nullptr) {
            center_->removeObserver(token_);
        }
        center_ = std::exchange(other.center_, nullptr);
        token_ = other.token_;
    }
    return *this;
}

} // namespace vorn
