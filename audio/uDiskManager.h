#pragma once
#include <QList>
#include <QString>
#include <cstdint>

// One drive a ring can be saved to. Root stands where the original system has a drive letter.
struct TDriveInfo {
    QString Root;
    QString Name;
    uint8_t DriveType = 0;
    QString FreeText;
};

struct TDiskSpace {
    uint64_t FreeBytesAvailable = 0;
    uint64_t TotalBytes = 0;
    uint64_t TotalFreeBytes = 0;
};

// The drives a ring can be saved to, so that a phone or memory card can be the default target.
class TDiskManager {
public:
    void Refresh();
    int Count() const { return static_cast<int>(items_.size()); }
    // Null outside 0 .. Count() - 1.
    const TDriveInfo* Items(int index) const;
    // Zero when the index is bad or the drive cannot be asked.
    void GetSpace(int index, TDiskSpace& space) const;

    static QString FormatSize(int64_t bytes);

private:
    QList<TDriveInfo> items_;
};

// The one instance of the run, made on first use.
TDiskManager& DiskManager();
