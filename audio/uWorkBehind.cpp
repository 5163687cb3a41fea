/*
 * Puts a fixed ring of kBlocks blocks between a producer and one worker thread. Acquire waits for
 * a free slot at queued_, and Commit records its count and advances queued_. Run works the slot at
 * done_ and then advances done_. One mutex guards the counters, and one condition variable wakes
 * both sides on any change. The producer must call Acquire then Commit in turn.
 */
#include "audio/uWorkBehind.h"

#include <utility>

TWorkBehind::TWorkBehind(size_t blockBytes, TBlockWork work) : work_(std::move(work)) {
    // Rounded up to whole max_align_t units, so the storage suits any sample type.
    const size_t units = (blockBytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    for (Block& block : blocks_)
        block.storage.assign(units, std::max_align_t{});
    thread_ = std::thread([this] { Run(); });
}

TWorkBehind::~TWorkBehind() {
    try {
        Finish();
    } catch (...) {
    }
}

void* TWorkBehind::Acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_ - done_ < kBlocks || error_; });
    if (error_) std::rethrow_exception(error_);
    return blocks_[queued_ % kBlocks].storage.data();
}

void TWorkBehind::Commit(int count) {
    {
        std::lock_guard lock(mutex_);
        blocks_[queued_ % kBlocks].count = count;
        ++queued_;
    }
    changed_.notify_all();
}

void TWorkBehind::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TWorkBehind::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return queued_ > done_ || finishing_; });
        // Finish ends the thread only once nothing is queued, so blocks already committed are
        // still worked on.
        if (queued_ == done_) return;
        Block& block = blocks_[done_ % kBlocks];
        // The work runs unlocked while the producer fills other slots; this slot is not handed out
        // again until done_ moves past it.
        lock.unlock();
        try {
            work_(block.storage.data(), block.count);
        } catch (...) {
            lock.lock();
            error_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        lock.lock();
        ++done_;
        changed_.notify_all();
    }
}
