#pragma once
#include <QList>
#include <QString>
#include <cstdint>

namespace platform {

// Drive kinds, numbered as the original system numbers them.
enum DriveKind : uint8_t {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// A mounted volume a file can be saved to. Where the original system has a drive letter, we keep
// the mount root.
struct VolumeInfo {
    QString root;   // mount point, with a trailing '/'
    QString label;  // volume label, may be empty
    QString device; // block device or network source
    DriveKind kind = DRIVE_UNKNOWN;
};

// What the kernel says about one mount, reduced to what classification needs.
struct MountFacts {
    QString root;
    QString device;
    QString fsType;
    bool removableDevice = false; // the block device (or its parent disk) is marked removable
    bool opticalDevice = false;
};

// DRIVE_UNKNOWN for mounts that are not places to save to (kernel and system mounts).
DriveKind ClassifyMount(const MountFacts& facts);

// Mounted volumes a user can save to, in root path order.
QList<VolumeInfo> ListVolumes();

struct DiskSpace {
    uint64_t freeToUser = 0;
    uint64_t total = 0;
    uint64_t totalFree = 0;
};
// False (and all zero) when the volume cannot be asked.
bool GetDiskSpace(const QString& root, DiskSpace& space);

} // namespace platform
