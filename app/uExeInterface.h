#pragma once
#include <QString>
#include <cstdint>

// The block the host player shares with this program: the host's skin choice and tint, and the
// handle of our window the host posts its skin notifications to.
#pragma pack(push, 1)
struct TExeInterfaceBlock {
    uint8_t HostData[1040];
    char16_t SkinFile[256]; // UTF-16, NUL-terminated when shorter
    uint8_t HostData2[4];
    uint32_t HostField; // updated with selector 1; this program never does
    uint32_t SkinTint;
    uint32_t SkinTintOn;
    uint32_t RingMakerWindow;
};
#pragma pack(pop)
static_assert(sizeof(TExeInterfaceBlock) == 1572);

inline const QString kExeInterfaceName = QStringLiteral("Local\\VornExeInterface");

enum TExeInterfaceSelector : int {
    EIS_ALL_BUT_OWNED = 0, // the whole block except the fields at 1556 and 1568
    EIS_HOST_FIELD = 1,    // only the field at 1556
    EIS_WINDOW = 2,        // only RingMakerWindow
};

// Copies the current block (all zero when it cannot be opened or made) into block.
void ReadExeInterface(TExeInterfaceBlock& block);
// Merges the fields the selector names from block into the current content and writes it back;
// block ends up holding exactly what was written. Does nothing when the block cannot be made.
void WriteExeInterface(TExeInterfaceBlock& block, int selector);
// The host's skin package path from a block.
QString SkinFileOf(const TExeInterfaceBlock& block);
// Closes this process's handle on the block.
void CloseExeInterface();
