/*
 * Loads the player library at run time from one given folder, resolves its entry points and keeps
 * them in a single process-wide record. LoadZEZadede fills that record, and UnloadZEZadede clears
 * it and unloads the file. CreateDecoder, CreatePlayer and WhySongDoesNotDecode read the record
 * and answer null or an empty string while the needed entry is not there. Calling LoadZEZadede
 * while a library is already held returns true without loading again.
 */
#include "audio/uZEZadedeDllExport.h"

#include <memory>

#include "platform/DebugLog.h"
#include "platform/DynamicLibrary.h"

namespace {

// All members null means nothing is loaded. The file is set only after both create entries have
// resolved.
struct Library {
    platform::TDynamicLibrary* file = nullptr;
    ZEZadede_1_Fn entry1 = nullptr;
    ZEZadede_2_Fn createDecoder = nullptr;
    ZEZadede_3_Fn createPlayer = nullptr;
    ZEZadede_4_Fn entry4 = nullptr;
    ZEZadede_5_Fn entry5 = nullptr;
    ZEZadedeProbeSong_Fn probeSong = nullptr; // optional
};

// A function-local static, built on first use, so every caller shares one record.
Library& TheLibrary() {
    static Library library;
    return library;
}

} // namespace

bool LoadZEZadede(const QString& folder) {
    Library& lib = TheLibrary();
    if (lib.file) return true;
    const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
    // Never a search: only the library in the given folder is acceptable. Its dependencies (sound
    // servers, codecs) may leave exit handlers pointing into their code: it is never unmapped. It
    // is built with the program, so its calls are bound lazily.
    auto file = std::make_unique<platform::TDynamicLibrary>();
    if (!file->LoadFile(folder + separator + QStringLiteral(ZEZADEDE_LIBRARY_NAME),
                        platform::TDynamicLibrary::TUnmap::Never, platform::TDynamicLibrary::TBind::Lazy))
        return false;
    // Entries are resolved into a local record and copied over the shared one only at the end. If
    // a create entry is missing, the shared record stays untouched and the unique_ptr deletes the
    // file object on return.
    Library loaded;
    loaded.entry1 = file->Resolve<ZEZadede_1_Fn>("ZEZadede_1");
    loaded.createDecoder = file->Resolve<ZEZadede_2_Fn>("ZEZadede_2");
    loaded.createPlayer = file->Resolve<ZEZadede_3_Fn>("ZEZadede_3");
    loaded.entry4 = file->Resolve<ZEZadede_4_Fn>("ZEZadede_4");
    loaded.entry5 = file->Resolve<ZEZadede_5_Fn>("ZEZadede_5");
    loaded.probeSong = file->Resolve<ZEZadedeProbeSong_Fn>("ZEZadedeProbeSong");
    if (!loaded.createDecoder || !loaded.createPlayer) return false;
    loaded.file = file.release();
    lib = loaded;
    return true;
}

void UnloadZEZadede() {
    Library& lib = TheLibrary();
    if (!lib.file) return;
    // Ownership is taken back so the object is deleted on return. The record is cleared before
    // Unload, so no entry pointer stays reachable after the unload.
    std::unique_ptr<platform::TDynamicLibrary> file(lib.file);
    lib = Library{};
    if (file->Unload())
        platform::DebugOutput(QStringLiteral("uZEZadedeDllExport finalization"));
    else
        platform::DebugOutput(QStringLiteral("uZEZadedeDllExport finalization Failed"));
}

bool ZEZadedeLoaded() {
    return TheLibrary().file != nullptr;
}

ZDecoder* CreateDecoder() {
    const Library& lib = TheLibrary();
    return lib.createDecoder ? lib.createDecoder() : nullptr;
}

ZPlayer* CreatePlayer(const ZNotifyTarget* window) {
    const Library& lib = TheLibrary();
    return lib.createPlayer ? lib.createPlayer(window) : nullptr;
}

QString WhySongDoesNotDecode(const QString& fileName) {
    const Library& lib = TheLibrary();
    if (!lib.probeSong) return QString();
    // The probe gets the buffer size (64) for the codec name, which is read back as UTF-8. The
    // file name is passed as UTF-16 code units.
    char codec[64] = {};
    const std::u16string name = fileName.toStdU16String();
    switch (lib.probeSong(reinterpret_cast<const uint16_t*>(name.c_str()), codec, sizeof codec)) {
    case ZSP_UNREADABLE:
        return QStringLiteral("cannot be read");
    case ZSP_EMPTY:
        return QStringLiteral("empty file");
    case ZSP_NOT_AUDIO:
        return QStringLiteral("not an audio file");
    case ZSP_UNSUPPORTED_CODEC:
        return QStringLiteral("unsupported codec %1").arg(QString::fromUtf8(codec));
    case ZSP_TRUNCATED:
        return QStringLiteral("truncated");
    // Any other answer, including a file that decodes, gives an empty string.
    default:
        return QString();
    }
}
