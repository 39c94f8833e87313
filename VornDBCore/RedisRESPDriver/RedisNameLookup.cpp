/*
 * Resolves a host name on the shared executor while the calling thread waits with a limit.
 * lookUpName posts a job that runs the resolver, by default systemNameLookup, and both sides meet
 * in a shared Lookup whose mutex guards its flags and answer. The caller wakes at intervals to
 * check for the deadline, a dropped task or a cancel, and marks the lookup abandoned when it
 * leaves early.
 */
#include "VornDBCore/RedisRESPDriver/RedisNameLookup.h"

#include "VornKit/Foundation/VornExecutor.h"

#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace vorndb {

NameLookupAnswer systemNameLookup(const std::string &host, const std::string &service)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV makes getaddrinfo take the service as a port number only, so no service name
    // is looked up.
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    NameLookupAnswer answer;
    answer.status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    for (const addrinfo *entry = answer.status == 0 ? found : nullptr; entry != nullptr; entry = entry->ai_next) {
        ResolvedAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.family = entry->ai_family;
        answer.addresses.push_back(address);
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    return answer;
}

std::optional<NameLookupAnswer> lookUpName(const std::string &host, const std::string &service,
                                           std::chrono::steady_clock::time_point deadline, int cancelFd,
                                           const NameResolver &resolver)
{
    // Shared with the job, which may outlive this call.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        NameLookupAnswer answer;
    };
    auto lookup = std::make_shared<Lookup>();
    // Everything is captured by value, since the caller's references may be gone when the job
    // runs.
    const auto task = vorn::VornExecutor::shared().post([lookup, host, service, resolver] {
        {
            const std::lock_guard lock(lookup->mutex);
            if (lookup->abandoned) {
                return;
            }
        }
        // The resolver runs without the mutex; holding it would keep the caller from waking for
        // its deadline or a cancel.
        NameLookupAnswer answer = resolver(host, service);
        const std::lock_guard lock(lookup->mutex);
        lookup->answer = std::move(answer);
        lookup->finished = true;
        lookup->done.notify_all();
    });

    std::unique_lock lock(lookup->mutex);
    const auto giveUp = [&]() -> std::optional<NameLookupAnswer> {
        // The mutex is held here, so a job that has not yet passed its first check will see the
        // flag and skip the resolver.
        lookup->abandoned = true;
        return std::nullopt;
    };
    // With a deadline 120 ms away the waits last about 50, 50 and 20 ms.
    while (!lookup->finished) {
        // Short slices so that a cancel or a dropped lookup is noticed.
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        lookup->done.wait_until(lock, slice);
        // Checked before the deadline, so an answer that came during the last slice is still
        // returned.
        if (lookup->finished) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline || task.wasDropped()) {
            return giveUp();
        }
        pollfd cancel{cancelFd, POLLIN, 0};
        // A timeout of 0 only peeks at the descriptor, and nothing is read from it. A hang-up or
        // an error on it also counts as a cancel.
        if (cancelFd >= 0 && ::poll(&cancel, 1, 0) > 0) {
            return giveUp();
        }
    }
    return std::move(lookup->answer);
}

} // namespace vorndb
