#pragma once
// A shared library loaded at run time (the player library, LAME): the one place that maps code
// into the process.
#include <QString>

namespace platform {

class TDynamicLibrary {
public:
    // Whether unloading gives the code back to the system. Libraries whose dependencies leave exit
    // handlers or allocations pointing into their code must stay mapped until the process ends.
    enum class TUnmap { OnUnload, Never };
    // When calls into the library are bound to their targets: all at load, so that a library missing
    // one fails to load (the default, for plug-ins from anywhere), or at each one's first call, which
    // spares a library with a hundred dependencies most of its load time (the program's own).
    enum class TBind { Now, Lazy };

    TDynamicLibrary() = default;
    ~TDynamicLibrary();
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    // Exactly the file at path; no search.
    bool LoadFile(const QString& path, TUnmap unmap, TBind bind = TBind::Now);
    // A library of the system by its file name ("libmp3lame.so.0"), found where the loader looks.
    bool LoadSystem(const QString& fileName, TUnmap unmap);
    // False when the system kept the library (another user holds it, or it is never unmapped).
    bool Unload();

    bool Loaded() const { return handle_ != nullptr; }
    QString FileName() const { return fileName_; }
    QString ErrorString() const { return error_; }

    // An entry point by name; null when the library has none.
    template <typename Fn> Fn Resolve(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }
    void* Symbol(const char* name) const;

private:
    bool Open(const QString& name, TUnmap unmap, TBind bind = TBind::Now);

    void* handle_ = nullptr;
    QString fileName_;
    QString error_;
};

} // namespace platform
