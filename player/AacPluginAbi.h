/* The AAC plug-in (AudioPlugins/libVornAac.so): writes M4R rings (AAC in MP4) with FFmpeg's
 * encoder, so that only the player library's folder links FFmpeg. One exported entry,
 * VornAacPlugin, hands out the table. Plain C: the program loads it at run time. */
#ifndef VORNTONE_AAC_PLUGIN_ABI_H
#define VORNTONE_AAC_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_AAC_PLUGIN_VERSION 3
#define VORN_AAC_SAMPLE_RATE 44100
/* A failure that is not the file system's. */
#define VORN_AAC_FAILED (-1)

typedef struct VornAacWriter VornAacWriter;

typedef struct VornAacApi {
    int32_t Version; /* VORN_AAC_PLUGIN_VERSION */
    /* Creates the file at utf8Path (replacing one there) for interleaved float input of
     * inputRate Hz and channels (1 or 2), resampled to 44.1 kHz; title and artist (UTF-8, may be
     * null or empty) go into the file's own tags. Null when the file or the encoder cannot be
     * made; no file is left then. */
    VornAacWriter* (*Open)(const char* utf8Path, int32_t inputRate, int32_t channels, int32_t bitRate,
                           const char* title, const char* artist);
    /* Encodes frames of interleaved float samples; 0 when all were taken, negative on a failure
     * (the writer is then only good for Close): minus the system's error number when the file
     * could not be written (-ENOSPC: the disk is full), VORN_AAC_FAILED otherwise. */
    int32_t (*Write)(VornAacWriter* writer, const float* samples, int32_t frames);
    /* keep != 0: encodes what is left and completes the file; 0 when the file is complete,
     * negative as for Write when not. keep == 0: drops the file. Releases the writer in both
     * cases. */
    int32_t (*Close)(VornAacWriter* writer, int32_t keep);
    /* The encoder's name, for the format box. */
    const char* (*Description)(void);
    /* Before the first Write: frames that precede the ring when it repeats (a looping ring's own
     * end). They are encoded first and the file's edit list skips them with the encoder's priming,
     * so the ring's start is coded as following them. 0 when taken, negative as for Write. */
    int32_t (*Prime)(VornAacWriter* writer, const float* samples, int32_t frames);
    /* After the last Write, before Close: frames that follow the ring when it repeats (a looping
     * ring's own start). They are encoded so that the ring's end is coded as running on into
     * them, and the file's edit list ends before them, at the exact sample. 0 when taken,
     * negative as for Write. */
    int32_t (*LeadOut)(VornAacWriter* writer, const float* samples, int32_t frames);
} VornAacApi;

typedef const VornAacApi* (*VornAacPluginFn)(void);

#ifdef __cplusplus
}
#endif

#endif
