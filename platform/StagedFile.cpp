/*
 * Writes a file by staging it. Begin checks the target, opens its folder, sweeps stale staged
 * files there and creates a hidden temporary file beside the target, whose path is kept in
 * writePath_. Commit syncs that file and renames it over the target, and Discard removes it.
 * dirFd_ holds the folder, so creation, checks and rename all act in one folder. Temporary names
 * carry the writer's pid and the file is locked, so a sweep can tell leftovers of dead processes
 * from live work.
 */
#include "platform/StagedFile.h"

#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/NativePath.h"

namespace platform {
namespace {

// ".vorntone-<pid>-<n>.part": hidden, and telling which process made it.
constexpr char kTempPrefix[] = ".vorntone-";
constexpr char kTempSuffix[] = ".part";

// For example, pid 4321 and n 7 give ".vorntone-4321-7.part".
QByteArray TempName(pid_t pid, unsigned n) {
    return QByteArray(kTempPrefix) + QByteArray::number(pid) + '-' + QByteArray::number(n) + kTempSuffix;
}

// The process id in a temporary file's name, or 0 when the name is not one of ours.
pid_t TempNamePid(const QByteArray& name) {
    // Both parts must parse: ".vorntone-12-x.part" gives 0 because x is no number, and an empty
    // pid before the dash gives 0 too.
    if (!name.startsWith(kTempPrefix) || !name.endsWith(kTempSuffix)) return 0;
    const QByteArray middle =
        name.mid(sizeof kTempPrefix - 1, name.size() - (sizeof kTempPrefix - 1) - (sizeof kTempSuffix - 1));
    const qsizetype dash = middle.indexOf('-');
    if (dash <= 0) return 0;
    bool okPid = false, okN = false;
    const long pid = middle.left(dash).toLong(&okPid);
    middle.mid(dash + 1).toUInt(&okN);
    return okPid && okN && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessAlive(pid_t pid) {
    // Signal 0 only probes: success or EPERM both mean a process with that id exists, the latter
    // belonging to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

int RemoveStaleIn(int dirFd) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const pid_t pid = TempNamePid(name);
        // Files of this process and of any live process are left alone.
        if (pid == 0 || pid == ::getpid() || ProcessAlive(pid)) continue;
        // O_NOFOLLOW refuses a link under a staged name, and O_NONBLOCK keeps a FIFO from blocking
        // the open.
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // The name is checked again after the lock, so what gets unlinked is the very file that
        // was checked and locked, not one put in its place.
        struct stat opened {
        }, named{};
        // Only a regular file of this user that no live writer holds locked.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(dirFd, name.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

// Splits bytes at the last '/': folder ("." when none) and name.
void SplitPath(const QByteArray& path, QByteArray& folder, QByteArray& name) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        folder = ".";
        name = path;
    } else {
        // "/x" splits into "/" and "x"; "x" alone splits into "." and "x".
        folder = slash == 0 ? QByteArray("/") : path.left(slash);
        name = path.mid(slash + 1);
    }
}

} // namespace

QString FileErrorReason(int errorNumber) {
    // Common errors get short words for messages; any other falls back to the system's text.
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("no such folder");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disk full");
    case EFBIG:
        return QStringLiteral("file too large");
    case EROFS:
        return QStringLiteral("read-only file system");
    case ENAMETOOLONG:
        return QStringLiteral("name too long");
    case EISDIR:
        return QStringLiteral("is a folder");
    case EIO:
        return QStringLiteral("input/output error");
    default:
        return QString::fromLocal8Bit(::strerror(errorNumber));
    }
}

// The temporary file goes first, because Discard unlinks it through dirFd_.
StagedFile::~StagedFile() {
    Discard();
    if (dirFd_ >= 0) ::close(dirFd_);
}

bool StagedFile::Fail(const QString& reason) {
    reason_ = reason;
    return false;
}

void StagedFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool StagedFile::Begin(const QString& target) {
    Discard();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
    reason_.clear();
    replacing_ = false;
    QByteArray path = EncodeNativePath(target);
    // A path ending in '/' names a folder, so there is no file to write.
    if (path.isEmpty() || path.endsWith('/')) return Fail(QStringLiteral("no file name"));

    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Replace what the link leads to and keep the link.
            char* resolved = ::realpath(path.constData(), nullptr);
            if (!resolved) return Fail(QStringLiteral("a link that leads nowhere"));
            path = QByteArray(resolved);
            std::free(resolved);
            // The resolved target is checked like a plain one below, so a link to a folder or a
            // device fails too.
            if (::lstat(path.constData(), &st) != 0) return Fail(FileErrorReason(errno));
        }
        if (S_ISDIR(st.st_mode)) return Fail(QStringLiteral("is a folder"));
        if (!S_ISREG(st.st_mode)) return Fail(QStringLiteral("not a regular file"));
        // A file its owner made read-only is not replaced behind their back.
        if (::access(path.constData(), W_OK) != 0) return Fail(FileErrorReason(errno));
        replacing_ = true;
        // Permission bits, including setuid, setgid and sticky, are kept for the replacement file.
        keepMode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(FileErrorReason(errno));
    }

    QByteArray folder;
    SplitPath(path, folder, targetName_);
    // O_PATH gives a handle for the *at calls without opening the folder for reading.
    dirFd_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return Fail(FileErrorReason(errno == ENOENT || errno == ENOTDIR ? ENOENT : errno));
    // Leftovers of dead writers in this folder are swept each time a file is staged.
    RemoveStaleIn(dirFd_);

    static std::atomic<unsigned> counter{0};
    // The counter is shared by every StagedFile in the process. A name already taken just moves on
    // to the next number, for up to 100 tries.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempName_ = TempName(::getpid(), counter++);
        fd_ =
            ::openat(dirFd_, tempName_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) return Fail(FileErrorReason(errno));
    }
    if (fd_ < 0) return Fail(FileErrorReason(EEXIST));
    ::flock(fd_, LOCK_EX | LOCK_NB);
    // Mode 0666 is cut by the umask at creation, so a replaced file's own mode is set explicitly
    // to survive the rename.
    if (replacing_) ::fchmod(fd_, keepMode_);

    // A folder whose name is not UTF-8 is reached through the descriptor this object holds.
    const QString folderText = DecodeNativePath(folder);
    const QString base = HasUndecodableBytes(folderText) ? QStringLiteral("/proc/self/fd/%1").arg(dirFd_)
                                                         : (folder == "/" ? QString() : folderText);
    // For the root folder the base is empty, so the path is "/" plus the temporary name rather
    // than starting with two slashes.
    writePath_ = base + QLatin1Char('/') + QString::fromLatin1(tempName_);
    return true;
}

bool StagedFile::StillOurs() const {
    struct stat opened {
    }, named{};
    // Same device and inode mean the name still leads to the file this object opened; false when
    // the name was removed or another file put in its place.
    return fd_ >= 0 && ::fstat(fd_, &opened) == 0 &&
           ::fstatat(dirFd_, tempName_.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void StagedFile::StartWriteback() {
    // Only a hint: where the system cannot, Commit's fsync does it all.
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool StagedFile::Commit() {
    // Reached when Begin failed, or after an earlier Commit or Discard.
    if (fd_ < 0) return Fail(QStringLiteral("nothing was written"));
    if (!StillOurs()) {
        // The name no longer leads to our file, so nothing is unlinked and only the descriptor is
        // dropped.
        Close();
        return Fail(QStringLiteral("the temporary file was removed"));
    }
    // The data reaches the disk before the name does, or a crash could leave an empty ring.
    if (::fsync(fd_) != 0) {
        const int error = errno;
        Discard();
        return Fail(FileErrorReason(error));
    }
    // Both names are relative to the same folder descriptor, so the target is swapped in one step
    // and never appears half written.
    if (::renameat(dirFd_, tempName_.constData(), dirFd_, targetName_.constData()) != 0) {
        const int error = errno;
        Discard();
        return Fail(FileErrorReason(error));
    }
    // With the descriptor closed, a later Discard or the destructor leaves the committed file
    // alone.
    Close();
    writePath_.clear();
    return true;
}

void StagedFile::Discard() {
    if (fd_ < 0) return;
    // Unlinks only while the temporary name still leads to our file, so a file put there by
    // someone else under that name stays.
    if (StillOurs()) ::unlinkat(dirFd_, tempName_.constData(), 0);
    Close();
    writePath_.clear();
}

int RemoveStaleStagedFiles(const QString& folder) {
    // Lets a caller sweep a folder without staging a file; a folder that cannot be opened counts
    // as nothing removed.
    const int dirFd = ::open(EncodeNativePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    const int removed = RemoveStaleIn(dirFd);
    ::close(dirFd);
    return removed;
}

} // namespace platform
