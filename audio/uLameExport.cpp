#include "audio/uLameExport.h"

#include <QFileInfo>
#include <QLibrary>
#include <memory>

#include "platform/DebugLog.h"

namespace {

std::unique_ptr<QLibrary> gLibrary;
TLameApi gApi{};

template <typename Fn> bool Resolve(QLibrary& library, Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(library.resolve(name));
    return slot != nullptr;
}

bool ResolveAll(QLibrary& library, TLameApi& api) {
    bool ok = true;
    // Every entry point is looked up, so a missing one never hides another.
#define VT_LAME_RESOLVE(fn) ok = Resolve(library, api.fn, #fn) && ok
    VT_LAME_RESOLVE(lame_init);
    VT_LAME_RESOLVE(lame_close);
    VT_LAME_RESOLVE(lame_set_num_samples);
    VT_LAME_RESOLVE(lame_set_in_samplerate);
    VT_LAME_RESOLVE(lame_set_num_channels);
    VT_LAME_RESOLVE(lame_set_out_samplerate);
    VT_LAME_RESOLVE(lame_set_mode);
    VT_LAME_RESOLVE(lame_set_copyright);
    VT_LAME_RESOLVE(lame_set_original);
    VT_LAME_RESOLVE(lame_set_error_protection);
    VT_LAME_RESOLVE(lame_set_brate);
    VT_LAME_RESOLVE(lame_set_quality);
    VT_LAME_RESOLVE(lame_set_bWriteVbrTag);
    VT_LAME_RESOLVE(lame_set_VBR);
    VT_LAME_RESOLVE(lame_set_VBR_q);
    VT_LAME_RESOLVE(lame_set_VBR_min_bitrate_kbps);
    VT_LAME_RESOLVE(lame_set_VBR_max_bitrate_kbps);
    VT_LAME_RESOLVE(lame_init_params);
    VT_LAME_RESOLVE(get_lame_version_numerical);
    VT_LAME_RESOLVE(lame_encode_flush);
    VT_LAME_RESOLVE(lame_encode_buffer_interleaved);
    VT_LAME_RESOLVE(lame_set_preset);
#undef VT_LAME_RESOLVE
    return ok;
}

} // namespace

bool LoadLame(const QString& programFolder) {
    UnloadLame();
    const QString plugin = programFolder + QLatin1String(kLamePluginPath);
    auto library = QFileInfo::exists(plugin) ? std::make_unique<QLibrary>(plugin)
                                             : std::make_unique<QLibrary>(QStringLiteral("mp3lame"), 0);
    if (!library->load()) {
        platform::DebugOutput(QStringLiteral("uLameExport: %1").arg(library->errorString()));
        return false;
    }
    TLameApi api{};
    if (!ResolveAll(*library, api)) {
        platform::DebugOutput(QStringLiteral("uLameExport: %1 lacks entry points").arg(library->fileName()));
        library->unload();
        return false;
    }
    gApi = api;
    gLibrary = std::move(library);
    return true;
}

void UnloadLame() {
    if (!gLibrary) return;
    gApi = {};
    std::unique_ptr<QLibrary> library = std::move(gLibrary);
    // Another QLibrary on the same file keeps it mapped; that is not a failure.
    library->unload();
    platform::DebugOutput(QStringLiteral("uLameExport Finalization"));
}

bool LameLoaded() {
    return gLibrary != nullptr;
}

const TLameApi& Lame() {
    return gApi;
}

QString LameFileName() {
    return gLibrary ? gLibrary->fileName() : QString();
}
