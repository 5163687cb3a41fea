#pragma once
#include <QString>
#include <cstddef>
#include <string>

namespace platform {

// A named block of memory shared between processes (POSIX shared memory). The name is derived
// from the original system's object name, so every process that knows that name finds the block.
class TSharedBlock {
public:
    TSharedBlock() = default;
    ~TSharedBlock();
    TSharedBlock(const TSharedBlock&) = delete;
    TSharedBlock& operator=(const TSharedBlock&) = delete;

    // Opens the block, creating it (zeroed) when it does not exist; an existing one is reused when
    // it belongs to this user (a block of another user's making is refused).
    // The process that created the block removes its name on Close.
    bool Create(const QString& name, size_t size);
    // Opens an existing block; false when there is none, it is another user's or smaller than size.
    bool Open(const QString& name, size_t size);
    void Close();
    // Leaves the name in place after Close, as a process that publishes a block for others does.
    void KeepName() { owner_ = false; }

    bool IsOpen() const { return data_ != nullptr; }
    void* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Removes a block's name (a block left behind by a process that died).
    static void Remove(const QString& name);
    static std::string PosixName(const QString& name);

private:
    bool Map(int fd, size_t size);

    void* data_ = nullptr;
    size_t size_ = 0;
    std::string posixName_;
    bool owner_ = false;
};

} // namespace platform
