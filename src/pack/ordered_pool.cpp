/*
 * Workers share one mutex and condition variable. Each one loops: it takes the next wanted job
 * while the count and cost limits allow, runs the job with the lock released, marks it done and
 * wakes all waiters. Release moves released_ forward and gives back the count and cost of the jobs
 * it passes, which lets blocked workers start more. Wait polls a job's done state under the same
 * lock.
 */
#include "pack/ordered_pool.h"

#include <chrono>

namespace {
enum JobState : uint8_t { kIdle, kTaken, kDone };
}

OrderedPool::OrderedPool(int threads, size_t ahead, uint64_t budget)
    : threads_(threads < 1 ? 1 : threads), ahead_(ahead < 1 ? 1 : ahead), budget_(budget) {}

OrderedPool::~OrderedPool() { Stop(); }

void OrderedPool::Start(size_t count, Wanted wanted, Cost cost, Work work) {
    count_ = count;
    wanted_ = wanted;
    cost_ = cost;
    work_ = work;
    done_.assign(count, kIdle);
    costs_.assign(count, 0);
    for (int i = 0; i < threads_; i++) workers_.emplace_back(&OrderedPool::Run, this, i);
}

size_t OrderedPool::NextWanted() {
    while (next_ < count_ && !wanted_(next_)) next_++;
    return next_;
}

void OrderedPool::Run(int worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        size_t job = 0;
        // Wakes to exit on cancel or when no wanted job is left. With nothing taken, the job
        // starts whatever its cost, so a job above the budget cannot stall the pool.
        changed_.wait(lock, [&] {
            if (Cancelled()) return true;
            job = NextWanted();
            if (job >= count_) return true;
            if (taken_ == 0) return true;
            return taken_ < ahead_ && takenCost_ + cost_(job) <= budget_;
        });
        if (Cancelled() || job >= count_) return;
        // Moving next_ past the job makes the other workers pick the following one.
        next_ = job + 1;
        // The cost is stored so that Release subtracts exactly what was added here.
        costs_[job] = cost_(job);
        taken_++;
        takenCost_ += costs_[job];
        done_[job] = kTaken;
        lock.unlock();
        work_(job, worker);
        lock.lock();
        done_[job] = kDone;
        changed_.notify_all();
    }
}

void OrderedPool::Wait(size_t job, uint32_t intervalMs, const std::function<void()>& idle) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (done_[job] != kDone) {
        // The timeout lets idle run about every interval even when no worker signals.
        changed_.wait_for(lock, std::chrono::milliseconds(intervalMs));
        if (done_[job] == kDone) break;
        lock.unlock();
        idle();
        lock.lock();
    }
}

void OrderedPool::Release(size_t job) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (; released_ <= job && released_ < count_; released_++) {
        // Idle jobs were never taken (unwanted or not reached), so they add nothing to the count
        // or the cost.
        if (done_[released_] == kIdle) continue;
        taken_--;
        takenCost_ -= costs_[released_];
    }
    changed_.notify_all();
}

void OrderedPool::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
    changed_.notify_all();
}

void OrderedPool::Stop() {
    Cancel();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}
