#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs the heavy half of a stream's work a few blocks behind the producer, on a thread of its own:
// an encoder behind the ring's shaping (the encoder is most of a ring's work), the chorus features
// behind the song scanner's decoding. Neither side waits for the other while a fixed ring of blocks
// lies between them. A failure of the work (an exception) is kept and raised to the producer at its
// next Acquire, or at Finish.
class TWorkBehind {
public:
    // Works on one committed block: its storage and the count (frames or bytes) the producer gave.
    using TBlockWork = std::function<void(void* block, int count)>;

    TWorkBehind(size_t blockBytes, TBlockWork work);
    ~TWorkBehind(); // finishes, swallowing a failure: call Finish to see it
    TWorkBehind(const TWorkBehind&) = delete;
    TWorkBehind& operator=(const TWorkBehind&) = delete;

    // The next free block to fill (blockBytes, aligned for any sample type); waits while all are
    // queued.
    void* Acquire();
    // Queues the block Acquire gave, with its count.
    void Commit(int count);
    // Waits until every queued block is worked on and ends the thread.
    void Finish();

private:
    // Sixteen steps of 4096 CD frames are 1.5 s of sound, 15 ms or more of LAME's or the AAC
    // encoder's work: more than the ring maker's pause after a progress report, so the encoder
    // runs on through it.
    static constexpr int kBlocks = 16;
    struct Block {
        std::vector<std::max_align_t> storage;
        int count = 0;
    };

    void Run();

    TBlockWork work_;
    Block blocks_[kBlocks];
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t queued_ = 0;
    int64_t done_ = 0;
    bool finishing_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};
