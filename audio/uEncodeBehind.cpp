/*
 * A producer fills fixed blocks by calling Acquire and then Commit, and Run encodes them in order
 * on its own thread. The queued_ and done_ counters only grow, and each counter taken modulo
 * kBlocks picks a slot, so at most kBlocks blocks wait at once.
 */
#include "audio/uEncodeBehind.h"

#include <utility>

TEncodeBehind::TEncodeBehind(size_t blockBytes, TEncodeBlock encode) : encode_(std::move(encode)) {
    // The block size is rounded up to whole max_align_t units. Where that type is 16 bytes, 100
    // bytes become 7 units (112 bytes).
    const size_t units = (blockBytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    for (Block& block : blocks_)
        block.storage.assign(units, std::max_align_t{});
    // The thread is started last, once the blocks and the callback exist.
    thread_ = std::thread([this] { Run(); });
}

TEncodeBehind::~TEncodeBehind() {
    try {
        Finish();
    } catch (...) {
    }
}

void* TEncodeBehind::Acquire() {
    std::unique_lock lock(mutex_);
    // While fewer than kBlocks blocks are waiting, the slot at queued_ can never be the block Run
    // is encoding.
    changed_.wait(lock, [&] { return queued_ - done_ < kBlocks || error_; });
    if (error_) std::rethrow_exception(error_);
    return blocks_[queued_ % kBlocks].storage.data();
}

void TEncodeBehind::Commit(int frames) {
    {
        std::lock_guard lock(mutex_);
        blocks_[queued_ % kBlocks].frames = frames;
        ++queued_;
    }
    changed_.notify_all();
}

void TEncodeBehind::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // std::exchange clears the stored failure, so the destructor's second Finish neither rethrows
    // it nor joins again.
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TEncodeBehind::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return queued_ > done_ || finishing_; });
        // This returns only when nothing is left, so blocks still queued at Finish are encoded
        // first.
        if (queued_ == done_) return;
        Block& block = blocks_[done_ % kBlocks];
        // The lock is released during encoding so the producer can fill other blocks meanwhile.
        lock.unlock();
        try {
            encode_(block.storage.data(), block.frames);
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
