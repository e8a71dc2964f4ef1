// The pool that packs files ahead of the archive writer: every wanted job done once
// and handed over in order, the work ahead bounded by count and cost, and a stop
// that never hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/ordered_pool.h"

namespace {

struct PoolCase {
    const char* name;
    int threads;
    size_t ahead;
    uint64_t budget;
    size_t jobs;
    size_t unwantedEvery;  // 0: every job wanted
};

// What the jobs saw, checked against what the caller has released.
struct Observed {
    std::mutex mutex;
    size_t released = 0;  // jobs below are released
    std::vector<int> runs;
    std::vector<uint8_t> started;
    size_t mostAhead = 0;
    bool overBudget = false;
};

uint64_t CostOf(size_t job) { return 1 + (job * 7) % 5; }

TEST(OrderedPool, HandsWantedJobsOverInOrderWithinCountAndCost) {
    const PoolCase cases[] = {
        {"one thread", 1, 4, 100, 40, 0},
        {"more threads than ahead", 4, 2, 100, 60, 0},
        {"cost bound", 3, 64, 6, 60, 0},
        {"unwanted jobs skipped", 3, 3, 9, 60, 3},
        {"a job dearer than the budget", 2, 8, 2, 20, 0},
    };
    for (const PoolCase& c : cases) {
        SCOPED_TRACE(c.name);
        Observed seen;
        seen.runs.assign(c.jobs, 0);
        seen.started.assign(c.jobs, 0);
        std::vector<size_t> result(c.jobs, 0);
        auto wanted = [&](size_t job) { return c.unwantedEvery == 0 || job % c.unwantedEvery != 0; };
        OrderedPool pool(c.threads, c.ahead, c.budget);
        pool.Start(c.jobs, wanted, CostOf, [&](size_t job, int worker) {
            {
                std::lock_guard<std::mutex> lock(seen.mutex);
                seen.runs[job]++;
                seen.started[job] = 1;
                size_t ahead = 0;
                uint64_t cost = 0;
                for (size_t j = seen.released; j < c.jobs; j++)
                    if (seen.started[j]) ahead++, cost += CostOf(j);
                if (ahead > seen.mostAhead) seen.mostAhead = ahead;
                // One job alone may pass the budget: the caller waits for it.
                if (ahead > 1 && cost > c.budget) seen.overBudget = true;
            }
            // Later jobs finish first now and then.
            std::this_thread::sleep_for(std::chrono::microseconds(job % 3 == 0 ? 300 : 20));
            result[job] = job * 3 + 1;
        });
        for (size_t job = 0; job < c.jobs; job++) {
            if (wanted(job)) {
                pool.Wait(job, 1, [] {});
                EXPECT_EQ(result[job], job * 3 + 1) << "job " << job;
            }
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.released = job + 1;
            pool.Release(job);
        }
        pool.Stop();
        for (size_t job = 0; job < c.jobs; job++) EXPECT_EQ(seen.runs[job], wanted(job) ? 1 : 0) << "job " << job;
        EXPECT_LE(seen.mostAhead, c.ahead);
        EXPECT_FALSE(seen.overBudget);
    }
}

// A break stops the run while the workers wait for room ahead: Stop must not hang,
// and no job starts after it.
TEST(OrderedPool, StopsWhileWorkersWaitForRoom) {
    std::mutex mutex;
    int runs = 0;
    OrderedPool pool(3, 2, 1000);
    pool.Start(
        50, [](size_t) { return true; }, [](size_t) { return (uint64_t)1; },
        [&](size_t, int) {
            std::lock_guard<std::mutex> lock(mutex);
            runs++;
        });
    pool.Wait(0, 1, [] {});
    pool.Wait(1, 1, [] {});
    pool.Stop();  // nothing released: the workers wait for room
    EXPECT_TRUE(pool.Cancelled());
    EXPECT_EQ(runs, 2);
}

}  // namespace
