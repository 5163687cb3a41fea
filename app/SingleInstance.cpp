#include "app/SingleInstance.h"

#include <cstring>

bool BringRunningInstanceToFront() {
    platform::TSharedBlock block;
    if (!block.Open(kSingleInstanceMappingName, sizeof(uint32_t))) return false;
    uint32_t handle = 0;
    std::memcpy(&handle, block.Data(), sizeof handle);
    block.Close();
    if (handle == 0 || !platform::IsWindow(handle)) return false;
    platform::PostMessageTo(handle, platform::kMsgBringToFront, 0, 0);
    return true;
}

bool TSingleInstanceMapping::Publish(platform::WindowHandle mainWindow) {
    if (!block_.IsOpen() && !block_.Create(kSingleInstanceMappingName, sizeof(uint32_t))) return false;
    const uint32_t handle = mainWindow;
    std::memcpy(block_.Data(), &handle, sizeof handle);
    return true;
}
