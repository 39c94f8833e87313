/*
 * Follows jobs from a worker thread through the queue to the thread that drains it, then posts
 * once more after the queue is gone.
 */
#include "VornKit/Platform/MainThreadPoster.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vorn {
namespace {

TEST(MainThreadPoster, WorkPostedFromWorkersRunsOnTheDrainingThreadInOrder)
{
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    {
        MainThreadQueue queue;
        std::thread worker([&] {
            for (int index = 0; index < 3; ++index) {
                // The index is copied because the loop variable no longer exists when the job
                // runs; the vectors are taken by reference and outlive the queue.
                MainThreadPoster::post([&, index] {
                    ran.push_back(index);
                    threads.push_back(std::this_thread::get_id());
                    if (index == 2) { // work a job posts runs in the same drain
                        MainThreadPoster::post([&] { ran.push_back(3); });
                    }
                });
            }
        });
        worker.join();
        // Joining first makes this read free of a race and shows that posting alone runs nothing.
        EXPECT_TRUE(ran.empty());
        // Three posted jobs plus the one that the last of them adds.
        EXPECT_EQ(queue.drain(), 4U);
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    for (const auto id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    // Without a poster, work runs where it is posted.
    bool inPlace = false;
    MainThreadPoster::post([&] { inPlace = true; });
    EXPECT_TRUE(inPlace);
}

} // namespace
} // namespace vorn
