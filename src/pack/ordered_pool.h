// Worker threads that do numbered jobs ahead of a caller who takes the results in
// number order. Jobs are handed out in order, and a worker starts one only while
// the jobs taken but not yet released stay under a count and a cost (bytes of
// memory, say), so the work ahead of the caller is bounded whatever the thread
// count. The first job not yet released may always start: the caller waiting for
// it never waits for nothing.
//
//   OrderedPool pool(threads, ahead, budget);
//   pool.Start(count, wanted, cost, work);   // work(job, worker) on the threads
//   for each job in order: if wanted, pool.Wait(job, ...); use; pool.Release(job);
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class OrderedPool {
public:
    typedef std::function<bool(size_t job)> Wanted;
    typedef std::function<uint64_t(size_t job)> Cost;
    typedef std::function<void(size_t job, int worker)> Work;

    OrderedPool(int threads, size_t ahead, uint64_t budget);
    ~OrderedPool();  // stops and joins
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    void Start(size_t count, Wanted wanted, Cost cost, Work work);
    // Waits until job (a wanted one) is done, calling idle about every interval
    // milliseconds meanwhile.
    void Wait(size_t job, uint32_t intervalMs, const std::function<void()>& idle);
    // The caller is through with every job up to and including this one.
    void Release(size_t job);
    // Asks the workers to give up (Cancelled() turns true) without waiting for them.
    void Cancel();
    // Cancel, then joins the workers.
    void Stop();
    bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    const std::atomic<bool>& CancelFlag() const { return cancel_; }

private:
    void Run(int worker);
    // Next wanted job at or after next_; count_ when none is left.
    size_t NextWanted();

    int threads_;
    size_t ahead_;
    uint64_t budget_;
    size_t count_ = 0;
    Wanted wanted_;
    Cost cost_;
    Work work_;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;      // next job to hand out
    size_t released_ = 0;  // jobs below it are released
    size_t taken_ = 0;     // handed out and not released
    uint64_t takenCost_ = 0;
    std::vector<uint8_t> done_;
    std::vector<uint64_t> costs_;
    std::atomic<bool> cancel_{false};
    std::vector<std::thread> workers_;
};
