#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs an encoder a few blocks behind the shaping, on a thread of its own, so that the encoder
// (most of a ring's work) never waits for the decoding and shaping, nor they for it. A fixed ring
// of blocks lies between the two; a failure on the encoding side (an exception from encode) is
// kept and raised to the producer at its next Acquire, or at Finish.
class TEncodeBehind {
public:
    // Encodes one committed block: its bytes and the frames the producer put in it.
    using TEncodeBlock = std::function<void(void* block, int frames)>;

    TEncodeBehind(size_t blockBytes, TEncodeBlock encode);
    ~TEncodeBehind(); // finishes, swallowing a failure: call Finish to see it
    TEncodeBehind(const TEncodeBehind&) = delete;
    TEncodeBehind& operator=(const TEncodeBehind&) = delete;

    // The next free block to fill (blockBytes, aligned for any sample type); waits while all are
    // queued.
    void* Acquire();
    // Queues the block Acquire gave, holding frames.
    void Commit(int frames);
    // Waits until every queued block is encoded and ends the thread.
    void Finish();

private:
    // Sixteen steps of 4096 CD frames are 1.5 s of sound, 15 ms or more of LAME's or the AAC
    // encoder's work: more than the ring maker's pause after a progress report, so the encoder
    // runs on through it.
    static constexpr int kBlocks = 16;
    struct Block {
        std::vector<std::max_align_t> storage;
        int frames = 0;
    };

    void Run();

    TEncodeBlock encode_;
    Block blocks_[kBlocks];
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t queued_ = 0;
    int64_t done_ = 0;
    bool finishing_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};
