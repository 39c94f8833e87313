// The credits store's two sign-in flows: browser and device code.

#include "VornKit/Credits/CreditsStoreSupport.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Foundation/URLOpener.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpTransportError.h"

#include <algorithm>
#include <stop_token>

namespace vorn {
namespace {

using std::chrono::seconds;

// Polling pace in seconds. A service interval of 0 is raised to 3, and each slow-down adds 3 until
// 20 is reached.
constexpr std::int64_t kShortestInterval = 3;
constexpr std::int64_t kSlowDownStep = 3;
constexpr std::int64_t kSlowDownCeiling = 20;
// Replaces a reported lifetime below 1 second; a short but valid one, such as 30, is kept.
constexpr std::int64_t kShortestLifetime = 60;
// Far beyond any real code's life, and small enough that no clock arithmetic overflows.
constexpr std::int64_t kLongestWait = 7 * 24 * 3600;

// How the polling ended. Where it is held as an optional, empty means that an exception cut the
// attempt short.
enum class DeviceEnd { approved, denied, expired };

// Raises a stop noticed between polls as the transport's cancelled kind, so it takes the exception
// path and is not mistaken for a denied or expired code.
[[noreturn]] void throwCancelled()
{
    throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
}

// A sign-in ends when the store cancels it or when the program quits, whichever comes first.
class EitherStop {
public:
    // A stop_callback runs at once if its token is already stopped, so a sign-in cancelled while
    // still queued begins with its token stopped.
    EitherStop(const std::stop_token &cancel, const std::stop_token &quit)
        : onCancel_(cancel, Forward{&either_}), onQuit_(quit, Forward{&either_})
    {
    }
    std::stop_token token() const { return either_.get_token(); }

private:
    struct Forward {
        std::stop_source *target;
        void operator()() const { target->request_stop(); }
    };
    // Must stay declared before the two callbacks, which point at it: it is built before them and
    // destroyed after them.
    std::stop_source either_;
    std::stop_callback<Forward> onCancel_;
    std::stop_callback<Forward> onQuit_;
};

} // namespace

// Makes a new attempt the current one: the pending one is cancelled, the old error cleared and a
// fresh id issued. `stop` receives the new attempt's token, and the returned id is what later
// callbacks check with isCurrentSignIn.
std::uint64_t VornCreditsAccountStore::beginSignIn(std::stop_token &stop)
{
    cancelPendingSignIn();
    assign(isSigningIn_, true, Field::isSigningIn);
    assign(lastError_, std::optional<std::string>(), Field::lastError);
    // Ids only count up, so a late callback of an earlier attempt does not match the current one.
    SignInTask task{++nextSignInId_, std::stop_source()};
    stop = task.stop.get_token();
    activeSignInTask_ = std::move(task);
    return nextSignInId_;
}

// A task that a newer sign-in replaced must not clear the newer one's state.
void VornCreditsAccountStore::finishSignIn(std::uint64_t id)
{
    if (!isCurrentSignIn(id)) {
        return;
    }
    activeSignInTask_.reset();
    assign(isSigningIn_, false, Field::isSigningIn);
    assign(pendingConnectURL_, std::optional<std::string>(), Field::pendingConnectURL);
    assign(pendingDeviceSignIn_, std::optional<VornDeviceSignInStart>(), Field::pendingDeviceSignIn);
}

// Queues the blocking browser sign-in on the executor and returns at once. The job works on copies
// of the manager, portal address and opener taken here, and changes the store only through
// onMainThread, passing the weak `alive` along with each callback.
void VornCreditsAccountStore::startOneClickSignIn()
{
    std::stop_token cancel;
    const std::uint64_t id = beginSignIn(cancel);
    (void)VornExecutor::shared().post([this, alive = std::weak_ptr<int>(alive_), id, cancel, manager = manager_,
                                       portal = portalBase(), opener = environment_.openURL](std::stop_token quit) {
        const EitherStop either(cancel, quit);
        const std::stop_token stop = either.token();
        std::exception_ptr error;
        try {
            (void)manager->startOneClickSignIn(
                portal, browserSignInTimeoutSeconds, opener,
                [this, alive, id](const std::string &url) {
                    // The URL arrives on the executor's thread. The id is checked inside the
                    // main-thread callback, because a newer sign-in may begin between the two.
                    onMainThread(alive, [this, id, url] {
                        if (isCurrentSignIn(id)) {
                            assign(pendingConnectURL_, std::optional<std::string>(url), Field::pendingConnectURL);
                        }
                    });
                },
                stop);
        } catch (...) {
            error = std::current_exception();
        }
        onMainThread(alive, [this, id, error] {
            if (!error) {
                // The attempt is finished only from refresh's callback, so isSigningIn_ stays true
                // until then and the account does not look idle with old data.
                refresh([this, id] { finishSignIn(id); });
                return;
            }
            // A cancellation is not shown as an error, and a replaced attempt must not write its
            // error over the newer one's state.
            if (!isCreditsCancellation(error) && isCurrentSignIn(id)) {
                setError(error);
            }
            finishSignIn(id);
        });
    });
}

// Fetches the codes, publishes them for display, opens the verification page and polls until the
// service decides or the lifetime runs out. The job leaves its result in `end` or `error`, and the
// last main-thread callback turns that into store state.
void VornCreditsAccountStore::startDeviceSignIn()
{
    std::stop_token cancel;
    const std::uint64_t id = beginSignIn(cancel);
    (void)VornExecutor::shared().post([this, alive = std::weak_ptr<int>(alive_), id, cancel, manager = manager_,
                                       environment = environment_,
                                       client = creditsProgramName()](std::stop_token quit) {
        const EitherStop either(cancel, quit);
        const std::stop_token stop = either.token();
        std::optional<DeviceEnd> end;
        std::exception_ptr error;
        try {
            const VornDeviceSignInStart codes = manager->startDeviceSignIn(client, stop);
            onMainThread(alive, [this, id, codes] {
                if (isCurrentSignIn(id)) {
                    assign(pendingDeviceSignIn_, std::optional<VornDeviceSignInStart>(codes),
                           Field::pendingDeviceSignIn);
                }
            });
            // An address the browser must not be handed is only shown.
            const std::string &page = URLOpener::isOpenable(codes.verificationURIComplete)
                                          ? codes.verificationURIComplete
                                          : codes.verificationURI;
            // The plain address was only a fallback and may not be openable either. Polling goes
            // on regardless, since the user can still enter the code by hand.
            if (environment.openURL && URLOpener::isOpenable(page)) {
                (void)environment.openURL(page);
            }
            // The service's own pace and lifetime; only nonsense values are replaced.
            const std::int64_t lifetime =
                codes.expiresIn < 1 ? kShortestLifetime : std::min(codes.expiresIn, kLongestWait);
            // An interval of 1 becomes 3, while 5 is kept.
            std::int64_t interval = std::clamp(codes.interval, kShortestInterval, kLongestWait);
            const auto deadline = environment.steadyNow() + seconds(lifetime);
            // The deadline is checked before the sleep, so the last poll may start up to about one
            // interval after it.
            while (!end && environment.steadyNow() < deadline) {
                // The stop is checked on both sides of the sleep, so a cancellation during the
                // wait does not lead to another poll.
                if (stop.stop_requested() || !environment.sleep(seconds(interval), stop) || stop.stop_requested()) {
                    throwCancelled();
                }
                switch (manager->pollDeviceSignIn(codes.deviceCode, stop).kind) {
                case VornDevicePollResult::Kind::pending: break;
                case VornDevicePollResult::Kind::slowDown:
                    // Starting at 5, repeated slow-downs give 8, 11, 14, 17 and 20. The test
                    // protects a longer pace set by the service: without it, min() would cut an
                    // interval of 30 down to 20.
                    if (interval < kSlowDownCeiling) {
                        interval = std::min(interval + kSlowDownStep, kSlowDownCeiling);
                    }
                    break;
                case VornDevicePollResult::Kind::denied: end = DeviceEnd::denied; break;
                case VornDevicePollResult::Kind::expired: end = DeviceEnd::expired; break;
                case VornDevicePollResult::Kind::approved: end = DeviceEnd::approved; break;
                }
            }
            // Running out of time here is reported just like an expiry announced by the service.
            if (!end) {
                end = DeviceEnd::expired;
            }
        } catch (...) {
            error = std::current_exception();
        }
        onMainThread(alive, [this, id, end, error] {
            if (end == DeviceEnd::approved) {
                // The codes are spent, so they are withdrawn now rather than left on display until
                // the refresh ends.
                if (isCurrentSignIn(id)) {
                    assign(pendingDeviceSignIn_, std::optional<VornDeviceSignInStart>(), Field::pendingDeviceSignIn);
                }
                refresh([this, id] { finishSignIn(id); });
                return;
            }
            if (isCurrentSignIn(id)) {
                if (end == DeviceEnd::denied) {
                    assign(lastError_,
                           std::optional<std::string>(
                               vornText("Device connection was denied.", "Cihaz bağlantısı reddedildi.")),
                           Field::lastError);
                } else if (end == DeviceEnd::expired) {
                    assign(lastError_,
                           std::optional<std::string>(
                               vornText("Device approval code expired.", "Onay kodunun süresi doldu.")),
                           Field::lastError);
                } else if (error && !isCreditsCancellation(error)) {
                    setError(error);
                }
            }
            // Does nothing for a replaced attempt, so it can be called without a check of its own.
            finishSignIn(id);
        });
    });
}

} // namespace vorn
