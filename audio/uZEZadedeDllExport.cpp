#include "audio/uZEZadedeDllExport.h"

#include <dlfcn.h>

#include "platform/DebugLog.h"

namespace {

struct Library {
    void* handle = nullptr;
    ZEZadede_1_Fn entry1 = nullptr;
    ZEZadede_2_Fn createDecoder = nullptr;
    ZEZadede_3_Fn createPlayer = nullptr;
    ZEZadede_4_Fn entry4 = nullptr;
    ZEZadede_5_Fn entry5 = nullptr;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

template <typename Fn> Fn Lookup(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

bool LoadZEZadede(const QString& folder) {
    Library& lib = TheLibrary();
    if (lib.handle) return true;
    const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
    const QByteArray path = (folder + separator + QStringLiteral(ZEZADEDE_LIBRARY_NAME)).toUtf8();
    // Never a search: only the library in the given folder is acceptable. Releasing it never
    // unmaps it: its dependencies (sound servers, codecs) may leave exit handlers or allocations
    // pointing into their code, which must stay valid until the process ends.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return false;
    Library loaded;
    loaded.handle = handle;
    loaded.entry1 = Lookup<ZEZadede_1_Fn>(handle, "ZEZadede_1");
    loaded.createDecoder = Lookup<ZEZadede_2_Fn>(handle, "ZEZadede_2");
    loaded.createPlayer = Lookup<ZEZadede_3_Fn>(handle, "ZEZadede_3");
    loaded.entry4 = Lookup<ZEZadede_4_Fn>(handle, "ZEZadede_4");
    loaded.entry5 = Lookup<ZEZadede_5_Fn>(handle, "ZEZadede_5");
    if (!loaded.createDecoder || !loaded.createPlayer) {
        dlclose(handle);
        return false;
    }
    lib = loaded;
    return true;
}

void UnloadZEZadede() {
    Library& lib = TheLibrary();
    if (!lib.handle) return;
    void* handle = lib.handle;
    lib = Library{};
    if (dlclose(handle) == 0)
        platform::DebugOutput(QStringLiteral("uZEZadedeDllExport finalization"));
    else
        platform::DebugOutput(QStringLiteral("uZEZadedeDllExport finalization Failed"));
}

bool ZEZadedeLoaded() {
    return TheLibrary().handle != nullptr;
}

ZDecoder* CreateDecoder() {
    const Library& lib = TheLibrary();
    return lib.createDecoder ? lib.createDecoder() : nullptr;
}

ZPlayer* CreatePlayer(const ZNotifyTarget* window) {
    const Library& lib = TheLibrary();
    return lib.createPlayer ? lib.createPlayer(window) : nullptr;
}
