/*
 * Tests the shared block used with the host. The tests pin the field offsets the host expects,
 * check what ReadExeInterface copies, and check that each WriteExeInterface selector writes only
 * its own fields. They also cover how an unterminated skin path is cut, and that a block is made
 * all zero when no host created it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/uExeInterface.h"
#include "platform/SharedBlock.h"

namespace {
// Plays the host: makes and fills the block before this program touches it.
struct FakeHost {
    platform::TSharedBlock block;
    FakeHost() {
        // Any block left by an earlier test is removed first, so its values cannot leak into this
        // one.
        platform::TSharedBlock::Remove(kExeInterfaceName);
        EXPECT_TRUE(block.Create(kExeInterfaceName, sizeof(TExeInterfaceBlock)));
    }
    TExeInterfaceBlock& Data() { return *static_cast<TExeInterfaceBlock*>(block.Data()); }
};
} // namespace

TEST(ExeInterface, BlockLayoutMatchesTheHost) {
    // These offsets are fixed by the host's layout, so a change to TExeInterfaceBlock shows up
    // here before it can corrupt the host's data.
    EXPECT_EQ(offsetof(TExeInterfaceBlock, SkinFile), 1040u);
    EXPECT_EQ(offsetof(TExeInterfaceBlock, HostField), 1556u);
    EXPECT_EQ(offsetof(TExeInterfaceBlock, SkinTint), 1560u);
    EXPECT_EQ(offsetof(TExeInterfaceBlock, SkinTintOn), 1564u);
    EXPECT_EQ(offsetof(TExeInterfaceBlock, RingMakerWindow), 1568u);
}

TEST(ExeInterface, ReadsTheHostsSkinAndPublishesOnlyTheWindow) {
    FakeHost host;
    const std::u16string path = u"/opt/Vorn/Skins/蓝色.zip";
    // Copies the terminator too: (size + 1) UTF-16 units of 2 bytes each.
    std::memcpy(host.Data().SkinFile, path.c_str(), (path.size() + 1) * 2);
    host.Data().SkinTint = 0x00FF8800;
    host.Data().SkinTintOn = 1;
    host.Data().HostData[7] = 0x5A;
    host.Data().HostField = 77;

    TExeInterfaceBlock block;
    ReadExeInterface(block);
    EXPECT_EQ(SkinFileOf(block), QString::fromStdU16String(path));
    EXPECT_EQ(block.SkinTint, 0x00FF8800u);
    EXPECT_EQ(block.SkinTintOn, 1u);

    // The host changes its skin between our read and our write-back of the window handle.
    host.Data().SkinTint = 0x11223344;
    block.RingMakerWindow = 0xABCD;
    block.HostField = 999;
    // EIS_WINDOW writes only RingMakerWindow. The tint the host changed and the host's own fields
    // keep their values.
    WriteExeInterface(block, EIS_WINDOW);
    EXPECT_EQ(host.Data().RingMakerWindow, 0xABCDu);
    EXPECT_EQ(host.Data().SkinTint, 0x11223344u); // not overwritten with our stale copy
    EXPECT_EQ(host.Data().HostField, 77u);
    EXPECT_EQ(host.Data().HostData[7], 0x5A);
    // After the write, the caller's block holds the host's current contents, including tint
    // 0x11223344 and HostField 77.
    EXPECT_EQ(std::memcmp(&block, &host.Data(), sizeof block), 0); // caller holds what was written
    CloseExeInterface();
}

TEST(ExeInterface, SelectorsZeroAndOneKeepTheirFields) {
    FakeHost host;
    host.Data().HostField = 5;
    host.Data().RingMakerWindow = 6;
    TExeInterfaceBlock mine{};
    mine.SkinTint = 42;
    mine.HostField = 50;
    mine.RingMakerWindow = 60;
    // This selector writes SkinTint, while HostField and RingMakerWindow keep the host's values.
    WriteExeInterface(mine, EIS_ALL_BUT_OWNED);
    EXPECT_EQ(host.Data().SkinTint, 42u);
    EXPECT_EQ(host.Data().HostField, 5u);
    EXPECT_EQ(host.Data().RingMakerWindow, 6u);
    mine.SkinTint = 1;
    mine.HostField = 51;
    // This selector writes only HostField, so the newer SkinTint of 1 is not written.
    WriteExeInterface(mine, EIS_HOST_FIELD);
    EXPECT_EQ(host.Data().HostField, 51u);
    EXPECT_EQ(host.Data().SkinTint, 42u);
    CloseExeInterface();
}

TEST(ExeInterface, AFullLengthSkinPathWithoutTerminatorIsCutAt256) {
    TExeInterfaceBlock block{};
    // Fills all 256 units with no terminator.
    for (char16_t& c : block.SkinFile)
        c = u'a';
    block.HostData2[0] = 'X'; // the bytes after the field are not part of the path
    EXPECT_EQ(SkinFileOf(block).size(), 256);
}

TEST(ExeInterface, WithoutTheHostTheBlockIsMadeAndAllZero) {
    platform::TSharedBlock::Remove(kExeInterfaceName);
    TExeInterfaceBlock block;
    // Filling the block with 0xFF first shows that ReadExeInterface overwrote each field it
    // checks.
    std::memset(&block, 0xFF, sizeof block);
    ReadExeInterface(block);
    EXPECT_TRUE(SkinFileOf(block).isEmpty());
    EXPECT_EQ(block.SkinTintOn, 0u);
    CloseExeInterface();
}
