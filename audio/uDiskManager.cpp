/*
 * Builds the list of drives a ring can be saved to from the platform's volumes. Refresh rebuilds
 * it, naming each drive by its kind and rendering its free space as text. Items and GetSpace look
 * a drive up by its index, and GetSpace asks the system again each time. FormatSize picks the unit
 * and FormatFloatPattern renders the number with two decimals.
 */
#include "audio/uDiskManager.h"

#include "platform/Drives.h"

namespace {

// Renders value with the decimals of "0.00", at least minIntegerDigits integer digits and,
// when asked, thousands separators, rounding halves away from zero as float patterns do.
QString FormatFloatPattern(double value, int minIntegerDigits, bool thousands) {
    // Adding 0.5 before the truncating cast rounds to the nearest hundredth, with halves going up.
    // For example, 0.9765625 gives 97.66 + 0.5, which becomes 98, so the text is "0.98".
    const auto hundredths = static_cast<uint64_t>(value * 100.0 + 0.5);
    QString integer = QString::number(hundredths / 100);
    while (integer.size() < minIntegerDigits)
        integer.prepend(QLatin1Char('0'));
    if (thousands) {
        // Commas are inserted from the right, every three digits: "1234" becomes "1,234". With the
        // padded "001" the loop never runs, because i starts at 0.
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, QLatin1Char(','));
    }
    return integer + QLatin1Char('.') + QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

void TDiskManager::Refresh() {
    items_.clear();
    for (const platform::VolumeInfo& v : platform::ListVolumes()) {
        TDriveInfo d;
        d.Root = v.root;
        d.DriveType = v.kind;
        // Any other kind keeps an empty Name. A remote drive prefers its device name and falls
        // back to its label.
        switch (v.kind) {
        case platform::DRIVE_REMOVABLE:
            d.Name = v.label.isEmpty() ? QStringLiteral(u"可移动磁盘") : v.label.toUpper();
            break;
        case platform::DRIVE_REMOTE:
            d.Name = (v.device.isEmpty() ? v.label : v.device).toUpper();
            break;
        case platform::DRIVE_FIXED:
            d.Name = v.label.isEmpty() ? QStringLiteral(u"本地磁盘") : v.label.toUpper();
            break;
        case platform::DRIVE_RAMDISK:
            d.Name = v.label.toUpper();
            break;
        default:
            break;
        }
        platform::DiskSpace space;
        // A drive whose space cannot be read gets -1, which FormatSize clamps to 0, so it shows as
        // "0 B".
        d.FreeText =
            FormatSize(platform::GetDiskSpace(v.root, space) ? static_cast<int64_t>(space.freeToUser) : -1);
        items_.append(d);
    }
}

const TDriveInfo* TDiskManager::Items(int index) const {
    if (index < 0 || index >= items_.size()) return nullptr;
    return &items_[index];
}

void TDiskManager::GetSpace(int index, TDiskSpace& space) const {
    // The space is cleared first, so a bad index or a failed query leaves all three counts at
    // zero.
    space = {};
    const TDriveInfo* d = Items(index);
    if (!d) return;
    platform::DiskSpace s;
    if (!platform::GetDiskSpace(d->Root, s)) return;
    space = {s.freeToUser, s.total, s.totalFree};
}

QString TDiskManager::FormatSize(int64_t bytes) {
    if (bytes < 0) bytes = 0;
    constexpr double kKB = 1024.0;
    const auto b = static_cast<double>(bytes);
    // Each unit is used from 1000 of the unit below it, not 1024, so the number never shows four
    // integer digits before switching. For example, 1,500,000 bytes is at least 1,024,000, so it
    // is shown in MB: 1.4305 becomes "1.43 MB", and 1000 bytes shows as "0.98 KB".
    if (bytes >= 1073741824000LL)
        return FormatFloatPattern(b / (kKB * kKB * kKB * kKB), 3, true) + QStringLiteral(" TB");
    if (bytes >= 1048576000LL)
        return FormatFloatPattern(b / (kKB * kKB * kKB), 1, false) + QStringLiteral(" GB");
    if (bytes >= 1024000LL) return FormatFloatPattern(b / (kKB * kKB), 1, false) + QStringLiteral(" MB");
    if (bytes >= 1000) return FormatFloatPattern(b / kKB, 1, false) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

TDiskManager& DiskManager() {
    // This is a function-local static, so it is built on the first call and the same object is
    // returned afterwards.
    static TDiskManager manager;
    return manager;
}
