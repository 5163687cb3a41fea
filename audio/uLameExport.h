#pragma once
#include <QString>
#include <cstddef>

// LAME (libmp3lame), loaded at run time: from AudioPlugins/ in the program folder, or the system's
// copy when that folder has none. Entry points are looked up by name; a library lacking any of
// them is released and MP3 output stays unavailable.

struct lame_global_struct;
using TLameHandle = lame_global_struct*;

// LAME's lame_version_t.
struct TLameVersion {
    int major;
    int minor;
    int alpha;
    int beta;
    int psy_major;
    int psy_minor;
    int psy_alpha;
    int psy_beta;
    const char* features;
};

struct TLameApi {
    TLameHandle (*lame_init)();
    int (*lame_close)(TLameHandle);
    int (*lame_set_num_samples)(TLameHandle, unsigned long);
    int (*lame_set_in_samplerate)(TLameHandle, int);
    int (*lame_set_num_channels)(TLameHandle, int);
    int (*lame_set_out_samplerate)(TLameHandle, int);
    int (*lame_set_mode)(TLameHandle, int);
    int (*lame_set_copyright)(TLameHandle, int);
    int (*lame_set_original)(TLameHandle, int);
    int (*lame_set_error_protection)(TLameHandle, int);
    int (*lame_set_brate)(TLameHandle, int);
    int (*lame_set_quality)(TLameHandle, int);
    int (*lame_set_bWriteVbrTag)(TLameHandle, int);
    int (*lame_set_VBR)(TLameHandle, int);
    int (*lame_set_VBR_q)(TLameHandle, int);
    int (*lame_set_VBR_min_bitrate_kbps)(TLameHandle, int);
    int (*lame_set_VBR_max_bitrate_kbps)(TLameHandle, int);
    int (*lame_init_params)(TLameHandle);
    void (*get_lame_version_numerical)(TLameVersion*);
    int (*lame_encode_flush)(TLameHandle, unsigned char* mp3buf, int size);
    int (*lame_encode_buffer_interleaved)(TLameHandle, short* pcm, int samplesPerChannel,
                                          unsigned char* mp3buf, int mp3bufSize);
    int (*lame_set_preset)(TLameHandle, int);
    // Optional (LAME 3.98 and later): the Info/Xing tag frame for the frame LAME reserved at the
    // start, carrying the encoder delay, padding and frame count. Null when the library lacks it.
    size_t (*lame_get_lametag_frame)(TLameHandle, unsigned char* buffer, size_t size);
    // Optional: what LAME does to the level and the band after lame_init_params (its presets scale
    // the input down at lower bit rates, 0.95 at 160 kbit/s and below). Null when missing.
    float (*lame_get_scale)(TLameHandle);
    int (*lame_get_lowpassfreq)(TLameHandle);
    // Optional: the rate LAME writes at, once its parameters are set. Null when missing.
    int (*lame_get_out_samplerate)(TLameHandle);
};

// The file looked for under the program folder.
inline constexpr char kLamePluginPath[] = "AudioPlugins/libmp3lame.so.0";

// Loads LAME for programFolder (with a trailing '/'), replacing any library loaded before.
// Answers whether MP3 output is available.
bool LoadLame(const QString& programFolder);
// Releases the library (writes the finalization line to the debug output).
void UnloadLame();
bool LameLoaded();
// The entry points; only meaningful while LameLoaded().
const TLameApi& Lame();
// The file the library was loaded from; empty when none is loaded.
QString LameFileName();
