/*
 * Shares one fixed-size block with the host through a named shared mapping, held in a
 * function-local static and opened or created on the first read or write. A write reads the
 * current content, overlays the fields the selector chooses, and writes the whole block back.
 */
#include "app/uExeInterface.h"

#include <cstddef>
#include <cstring>

#include "platform/DebugLog.h"
#include "platform/SharedBlock.h"

namespace {

platform::TSharedBlock& Mapping() {
    static platform::TSharedBlock block;
    return block;
}

// Made on first use and kept open: when the host is not running, this process keeps the block.
bool EnsureMapping() {
    platform::TSharedBlock& m = Mapping();
    return m.IsOpen() || m.Create(kExeInterfaceName, sizeof(TExeInterfaceBlock));
}

template <typename Field>
void CopyField(TExeInterfaceBlock& to, const TExeInterfaceBlock& from, Field TExeInterfaceBlock::*field) {
    to.*field = from.*field;
}

} // namespace

void ReadExeInterface(TExeInterfaceBlock& block) {
    std::memset(&block, 0, sizeof block);
    if (!EnsureMapping()) return;
    std::memcpy(&block, Mapping().Data(), sizeof block);
}

void WriteExeInterface(TExeInterfaceBlock& block, int selector) {
    if (!EnsureMapping()) return;
    TExeInterfaceBlock merged;
    std::memcpy(&merged, Mapping().Data(), sizeof merged);
    // Any other selector writes the current content back unchanged.
    switch (selector) {
    case EIS_WINDOW:
        CopyField(merged, block, &TExeInterfaceBlock::RingMakerWindow);
        break;
    case EIS_HOST_FIELD:
        CopyField(merged, block, &TExeInterfaceBlock::HostField);
        break;
    // Takes every field from the caller except these two, which keep the values already in the
    // mapping.
    case EIS_ALL_BUT_OWNED: {
        const uint32_t hostField = merged.HostField;
        const uint32_t window = merged.RingMakerWindow;
        merged = block;
        merged.HostField = hostField;
        merged.RingMakerWindow = window;
        break;
    }
    default:
        break;
    }
    std::memcpy(Mapping().Data(), &merged, sizeof merged);
    block = merged;
}

QString SkinFileOf(const TExeInterfaceBlock& block) {
    qsizetype length = 0;
    // Stops at 256 units, so a name that fills the whole array without a terminator is still read
    // within it.
    while (length < 256 && block.SkinFile[length] != 0)
        ++length;
    return QString::fromUtf16(block.SkinFile, length);
}

void CloseExeInterface() {
    platform::DebugOutput(QStringLiteral("uExeInterface Finalization"));
    Mapping().Close();
}
