/*
 * Keeps one dlopen handle per object; each load first unloads what the object held, and a failed
 * load leaves it empty with the loader's message in error_.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

TDynamicLibrary::~TDynamicLibrary() {
    Unload();
}

bool TDynamicLibrary::Open(const QString& name, TUnmap unmap, TBind bind) {
    Unload();
    // RTLD_NODELETE keeps the code mapped after dlclose, which is what TUnmap::Never asks for.
    const int flags = (bind == TBind::Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL |
                      (unmap == TUnmap::Never ? RTLD_NODELETE : 0);
    handle_ = dlopen(name.toUtf8().constData(), flags);
    if (!handle_) {
        // dlerror can return null, hence the fallback text.
        const char* why = dlerror();
        error_ = why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot load %1").arg(name);
        return false;
    }
    fileName_ = name;
    error_.clear();
    return true;
}

bool TDynamicLibrary::LoadFile(const QString& path, TUnmap unmap, TBind bind) {
    // A name without a slash would make the loader search; a path never does.
    return Open(path.contains(QLatin1Char('/')) ? path : QStringLiteral("./") + path, unmap, bind);
}

bool TDynamicLibrary::LoadSystem(const QString& fileName, TUnmap unmap) {
    return Open(fileName, unmap);
}

bool TDynamicLibrary::Unload() {
    if (!handle_) return false;
    // Cleared before dlclose, so the object reads as unloaded even when dlclose fails.
    void* handle = handle_;
    handle_ = nullptr;
    fileName_.clear();
    return dlclose(handle) == 0;
}

void* TDynamicLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

} // namespace platform
