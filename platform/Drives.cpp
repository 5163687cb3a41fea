/*
 * Turns the mounted volumes into the list of places a user can save to. ListVolumes reads each
 * mount through QStorageInfo into a MountFacts. For devices under /dev/ it also asks sysfs whether
 * the whole disk is removable or optical. ClassifyMount then picks a kind from those facts alone,
 * unknown and optical kinds are dropped, and the rest are sorted by root.
 */
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>

namespace platform {
namespace {

const QSet<QString>& NetworkFileSystems() {
    static const QSet<QString> types = {"nfs",        "nfs4",           "cifs",  "smb3",       "smbfs",
                                        "fuse.sshfs", "sshfs",          "9p",    "afs",        "ceph",
                                        "glusterfs",  "fuse.glusterfs", "davfs", "fuse.davfs2"};
    return types;
}

// A prefix matches only as the whole root or a folder above it, so /devices is not a system mount
// but /run/user/1000 is; /run/media/ is tested first because /run would otherwise claim it.
bool IsSystemMount(const QString& root) {
    // udisks2 mounts removable media under /run/media/<user>/ on most distributions.
    if (root.startsWith(QLatin1String("/run/media/"))) return false;
    static const char* const prefixes[] = {"/proc", "/sys",  "/dev",           "/run",
                                           "/boot", "/snap", "/var/lib/docker"};
    for (const char* p : prefixes) {
        const QString prefix = QLatin1String(p);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/'))) return true;
    }
    return false;
}

// The sysfs folder of the whole disk a block device belongs to.
QString DiskSysPath(const QString& device) {
    // For /dev/sda1 the name is sda1; its sysfs folder holds a partition file, so the parent
    // folder, that of the whole disk sda, is returned.
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    if (name.isEmpty()) return {};
    const QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sys.isEmpty()) return {};
    return QFile::exists(sys + QStringLiteral("/partition")) ? QFileInfo(sys).path() : sys;
}

bool ReadFlag(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

} // namespace

// Network file systems are tested before the system prefixes, so an NFS share under /run stays
// remote; tmpfs comes after them, so tmpfs mounts on /run or /dev stay unknown.
DriveKind ClassifyMount(const MountFacts& f) {
    const QString fs = f.fsType.toLower();
    if (f.opticalDevice || fs == QLatin1String("iso9660") || fs == QLatin1String("udf")) return DRIVE_CDROM;
    if (NetworkFileSystems().contains(fs)) return DRIVE_REMOTE;
    if (IsSystemMount(f.root)) return DRIVE_UNKNOWN;
    if (fs == QLatin1String("tmpfs") || fs == QLatin1String("ramfs")) return DRIVE_RAMDISK;
    if (f.device.startsWith(QLatin1String("/dev/"))) return f.removableDevice ? DRIVE_REMOVABLE : DRIVE_FIXED;
    // The root of a container or a live system sits on an overlay; it is still the local disk.
    if (f.root == QLatin1String("/")) return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

QList<VolumeInfo> ListVolumes() {
    QList<VolumeInfo> volumes;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        MountFacts facts;
        facts.root = s.rootPath();
        facts.device = QString::fromLocal8Bit(s.device());
        facts.fsType = QString::fromLatin1(s.fileSystemType());
        if (facts.device.startsWith(QLatin1String("/dev/"))) {
            const QString disk = DiskSysPath(facts.device);
            facts.removableDevice = !disk.isEmpty() && ReadFlag(disk + QStringLiteral("/removable"));
            // A disk folder name starting with sr, as for /dev/sr0, marks an optical drive.
            facts.opticalDevice = QFileInfo(disk).fileName().startsWith(QLatin1String("sr"));
        }
        VolumeInfo v;
        v.kind = ClassifyMount(facts);
        if (v.kind == DRIVE_UNKNOWN || v.kind == DRIVE_CDROM) continue;
        // The root / stays /, while /mnt/usb becomes /mnt/usb/.
        v.root = facts.root.endsWith(QLatin1Char('/')) ? facts.root : facts.root + QLatin1Char('/');
        v.label = s.name();
        v.device = facts.device;
        volumes.append(v);
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const VolumeInfo& a, const VolumeInfo& b) { return a.root < b.root; });
    return volumes;
}

bool GetDiskSpace(const QString& root, DiskSpace& space) {
    space = {};
    QStorageInfo s(root);
    if (!s.isValid() || !s.isReady()) return false;
    // Negative counts are clamped to zero so the cast to unsigned never wraps to a huge value.
    space.freeToUser = static_cast<uint64_t>(std::max<qint64>(0, s.bytesAvailable()));
    space.total = static_cast<uint64_t>(std::max<qint64>(0, s.bytesTotal()));
    space.totalFree = static_cast<uint64_t>(std::max<qint64>(0, s.bytesFree()));
    return true;
}

} // namespace platform
