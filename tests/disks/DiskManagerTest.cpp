/*
 * Tests TDiskManager and platform::ClassifyMount. The first test checks byte counts formatted with
 * a 1024 divisor. The second maps mount facts to drive kinds. The last lists the host's real
 * mounts, so it depends on the machine, and checks the guards on out-of-range indexes.
 */
#include <gtest/gtest.h>

#include "audio/uDiskManager.h"
#include "platform/Drives.h"

TEST(DiskManager, FormatSizeUnitsStartAtAThousandOfTheUnitBelow) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "0.98 KB"},
        {1023999, "1000.00 KB"},
        {1024000, "0.98 MB"},
        {1048576, "1.00 MB"},
        {5368709120LL, "5.00 GB"},
        {1099511627776LL, "001.00 TB"},
        {1099511627776LL * 1234 + 1099511627776LL / 2, "1,234.50 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDiskManager::FormatSize(c.bytes).toStdString(), c.text) << c.bytes;
}

// The same file system type can map to different kinds. tmpfs is a RAM disk at /mnt/ram but
// unknown under /run, and vfat is removable only when the first flag is set. cifs maps to remote,
// and device sr0 with the second flag maps to CD-ROM.
TEST(DiskManager, ClassifiesMountsLikeDriveTypes) {
    using platform::MountFacts;
    const struct {
        MountFacts facts;
        platform::DriveKind kind;
    } cases[] = {
        {{"/media/phone", "/dev/sdb1", "vfat", true, false}, platform::DRIVE_REMOVABLE},
        {{"/run/media/anna/PHONE", "/dev/sdc1", "vfat", true, false}, platform::DRIVE_REMOVABLE},
        {{"/run/media/anna/Backup Disk", "/dev/sdd2", "ext4", false, false}, platform::DRIVE_FIXED},
        {{"/run/media/anna/DVD", "/dev/sr0", "udf", false, true}, platform::DRIVE_CDROM},
        {{"/run/media", "tmpfs", "tmpfs", false, false}, platform::DRIVE_UNKNOWN},
        {{"/home", "/dev/nvme0n1p3", "ext4", false, false}, platform::DRIVE_FIXED},
        {{"/", "overlay", "overlay", false, false}, platform::DRIVE_FIXED},
        {{"/mnt/share", "//server/music", "cifs", false, false}, platform::DRIVE_REMOTE},
        {{"/mnt/ram", "tmpfs", "tmpfs", false, false}, platform::DRIVE_RAMDISK},
        {{"/media/cdrom", "/dev/sr0", "iso9660", false, true}, platform::DRIVE_CDROM},
        {{"/run/user/0", "tmpfs", "tmpfs", false, false}, platform::DRIVE_UNKNOWN},
        {{"/proc", "proc", "proc", false, false}, platform::DRIVE_UNKNOWN},
        {{"/boot/efi", "/dev/sda1", "vfat", false, false}, platform::DRIVE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ClassifyMount(c.facts), c.kind) << c.facts.root.toStdString();
}

// Runs against the live mount table. It expects the root file system to be listed as fixed, with a
// nonzero size, and no CD-ROM entries at all.
TEST(DiskManager, ListsTheLocalDiskAndGuardsIndexes) {
    TDiskManager m;
    m.Refresh();
    ASSERT_GT(m.Count(), 0); // the root file system is always there
    bool sawRoot = false;
    for (int i = 0; i < m.Count(); ++i) {
        const TDriveInfo* d = m.Items(i);
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->DriveType, platform::DRIVE_CDROM);
        EXPECT_FALSE(d->FreeText.isEmpty());
        if (d->Root == QLatin1String("/")) {
            sawRoot = true;
            EXPECT_EQ(d->DriveType, platform::DRIVE_FIXED);
            TDiskSpace space;
            m.GetSpace(i, space);
            EXPECT_GT(space.TotalBytes, 0u);
            EXPECT_LE(space.FreeBytesAvailable, space.TotalBytes);
        }
        // Entries are expected in strictly ascending order of Root.
        if (i > 0) {
            EXPECT_LT(m.Items(i - 1)->Root, d->Root);
        }
    }
    EXPECT_TRUE(sawRoot);
    EXPECT_EQ(m.Items(-1), nullptr);
    EXPECT_EQ(m.Items(m.Count()), nullptr);
    // The fields are prefilled with nonzero values so the check shows that an out-of-range
    // GetSpace overwrites all three with 0.
    TDiskSpace space{1, 2, 3};
    m.GetSpace(m.Count(), space);
    EXPECT_EQ(space.TotalBytes, 0u);
    EXPECT_EQ(space.FreeBytesAvailable, 0u);
    EXPECT_EQ(space.TotalFreeBytes, 0u);
}
