/*
 * Loads the LAME encoder library at run time and fills a table of function pointers that Lame()
 * hands out. The library is the plugin copy under the program folder when that file exists, else
 * the system copy. LoadLame first releases any earlier library, then resolves entry points into a
 * local table. That table is published to gApi only when every required entry was found; optional
 * ones may stay null. UnloadLame zeroes the table before unmapping the library.
 */
#include "audio/uLameExport.h"

#include <QFileInfo>

#include "platform/DebugLog.h"
#include "platform/DynamicLibrary.h"

namespace {

// Never destroyed: nothing may unload the encoder while the process ends.
platform::TDynamicLibrary& gLibrary = *new platform::TDynamicLibrary;
TLameApi gApi{};

// Stores the looked-up pointer, null when the name is absent, and answers whether it was found.
template <typename Fn> bool Resolve(const platform::TDynamicLibrary& library, Fn& slot, const char* name) {
    slot = library.Resolve<Fn>(name);
    return slot != nullptr;
}

bool ResolveAll(const platform::TDynamicLibrary& library, TLameApi& api) {
    // ok stays on the right of each &&, so an earlier failure cannot short-circuit the lookups
    // that follow.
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
    // Optional: without it rings are written as before, without the tag.
    Resolve(library, api.lame_get_lametag_frame, "lame_get_lametag_frame");
    // These lookups do not touch ok, so a library lacking them still loads.
    Resolve(library, api.lame_get_scale, "lame_get_scale");
    Resolve(library, api.lame_get_lowpassfreq, "lame_get_lowpassfreq");
    Resolve(library, api.lame_get_out_samplerate, "lame_get_out_samplerate");
    return ok;
}

} // namespace

bool LoadLame(const QString& programFolder) {
    UnloadLame();
    const QString plugin = programFolder + QLatin1String(kLamePluginPath);
    using TUnmap = platform::TDynamicLibrary::TUnmap;
    // The plugin file wins when present; otherwise the system loader searches for the soname.
    const bool loaded = QFileInfo::exists(plugin)
                            ? gLibrary.LoadFile(plugin, TUnmap::OnUnload)
                            : gLibrary.LoadSystem(QStringLiteral("libmp3lame.so.0"), TUnmap::OnUnload);
    if (!loaded) {
        platform::DebugOutput(QStringLiteral("uLameExport: %1").arg(gLibrary.ErrorString()));
        return false;
    }
    // Filling a local table keeps gApi zeroed, as UnloadLame left it, when a required entry is
    // missing.
    TLameApi api{};
    if (!ResolveAll(gLibrary, api)) {
        platform::DebugOutput(QStringLiteral("uLameExport: %1 lacks entry points").arg(gLibrary.FileName()));
        gLibrary.Unload();
        return false;
    }
    gApi = api;
    return true;
}

void UnloadLame() {
    // Does nothing when no library is loaded, so repeated calls are harmless.
    if (!gLibrary.Loaded()) return;
    gApi = {};
    // Another user of the same file keeps it mapped; that is not a failure.
    gLibrary.Unload();
    platform::DebugOutput(QStringLiteral("uLameExport Finalization"));
}

bool LameLoaded() {
    return gLibrary.Loaded();
}

// All pointers are null before a successful load and after UnloadLame.
const TLameApi& Lame() {
    return gApi;
}

QString LameFileName() {
    return gLibrary.FileName();
}
