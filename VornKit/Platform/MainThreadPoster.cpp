/*
 * Sends a job through a copy of the installed poster, or runs it at once when there is none.
 * MainThreadQueue installs a poster that captures itself, and keeps jobs in arrival order until
 * drain.
 */
#include "VornKit/Platform/MainThreadPoster.h"

#include <utility>

namespace vorn {

namespace {

std::mutex posterLock;
MainThreadPoster::Poster installedPoster;

} // namespace

void MainThreadPoster::install(Poster poster)
{
    const std::lock_guard guard(posterLock);
    installedPoster = std::move(poster);
}

void MainThreadPoster::post(Job job)
{
    Poster poster;
    {
        const std::lock_guard guard(posterLock);
        poster = installedPoster;
    }
    // Called after the lock is released, so a job run in place may itself post.
    if (poster) {
        poster(std::move(job));
    } else {
        job();
    }
}

MainThreadQueue::MainThreadQueue()
{
    MainThreadPoster::install([this](MainThreadPoster::Job job) { post(std::move(job)); });
}

MainThreadQueue::~MainThreadQueue()
{
    MainThreadPoster::install({});
}

void MainThreadQueue::post(MainThreadPoster::Job job)
{
    const std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
}

std::size_t MainThreadQueue::drain()
{
    std::size_t ran = 0;
    for (;;) {
        MainThreadPoster::Job job;
        {
            const std::lock_guard guard(lock_);
            if (jobs_.empty()) {
                return ran;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, because a job that posts to this queue takes the same mutex.
        job();
        ++ran;
    }
}

} // namespace vorn
