/*
 * Wraps a POSIX shared memory object. Create and Open turn a name into a POSIX name, open it with
 * shm_open, check its owner and size, and map it. Close unmaps it and unlinks the name when owner_
 * says this object made it, so a failed Create undoes only what it created.
 */
#include "platform/SharedBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string TSharedBlock::PosixName(const QString& name) {
    // One slash, then a name without slashes; the user id keeps users apart as sessions do.
    std::string result = "/vorntone.";
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'-' || u == u'_' || u == u'.';
        result += plain ? static_cast<char>(u) : '_';
    }
    result += "." + std::to_string(getuid());
    if (result.size() > 250) result.resize(250);
    return result;
}

namespace {
// The names are per user, but anyone may create any name first: a block someone else made is
// not ours to read or to publish in.
bool OwnedByUs(const struct stat& st) {
    return st.st_uid == geteuid();
}
} // namespace

TSharedBlock::~TSharedBlock() {
    Close();
}

bool TSharedBlock::Map(int fd, size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping keeps the object alive by itself, so the descriptor is closed whether or not
    // mmap succeeded.
    close(fd);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = size;
    return true;
}

bool TSharedBlock::Create(const QString& name, size_t size) {
    Close();
    posixName_ = PosixName(name);
    // O_EXCL tells a new block from an existing one; owner_ is true only when this call made it,
    // and otherwise the existing name is opened plainly.
    int fd = shm_open(posixName_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    owner_ = fd >= 0;
    if (fd < 0) fd = shm_open(posixName_.c_str(), O_RDWR, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !OwnedByUs(st) ||
        (static_cast<size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        if (owner_) shm_unlink(posixName_.c_str());
        owner_ = false;
        return false;
    }
    if (!Map(fd, size)) {
        if (owner_) shm_unlink(posixName_.c_str());
        owner_ = false;
        return false;
    }
    return true;
}

bool TSharedBlock::Open(const QString& name, size_t size) {
    Close();
    posixName_ = PosixName(name);
    const int fd = shm_open(posixName_.c_str(), O_RDWR, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !OwnedByUs(st) || static_cast<size_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    return Map(fd, size);
}

void TSharedBlock::Close() {
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    // Unlinking removes only the name; other processes keep their mappings until they unmap.
    if (owner_) shm_unlink(posixName_.c_str());
    owner_ = false;
}

void TSharedBlock::Remove(const QString& name) {
    shm_unlink(PosixName(name).c_str());
}

} // namespace platform
