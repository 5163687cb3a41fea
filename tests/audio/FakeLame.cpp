// A stand-in for libmp3lame that records what it is told, so the MP3 encoder's calls can be
// checked exactly. Built twice: complete, and (FAKE_LAME_PARTIAL) lacking one entry point.
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Each call appends one "name value" line here, in call order; fake_lame_log returns it and
// fake_lame_reset empties it.
std::string gLog;
// Every interleaved sample given to the encode call, appended in order and read back through
// fake_lame_pcm.
std::vector<short> gPcm;
// Returned unchanged by lame_init_params; set through fake_lame_reset.
int gInitParamsResult = 0;
// Returned unchanged by the encode call as its byte count; set through fake_lame_reset.
int gEncodeResult = 0;
// Only its address matters: it is the handle lame_init gives out.
int gDummyHandle = 0;

// snprintf cuts any line longer than the 96-byte buffer.
void Log(const char* name, long value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %ld\n", name, value);
    gLog += line;
}
} // namespace

extern "C" {

struct TFakeVersion {
    int major, minor, alpha, beta, psy_major, psy_minor, psy_alpha, psy_beta;
    const char* features;
};

__attribute__((visibility("default"))) const char* fake_lame_log() {
    return gLog.c_str();
}
// count receives the number of shorts, not frames; the pointer stays valid until gPcm next grows
// or is cleared.
__attribute__((visibility("default"))) const short* fake_lame_pcm(long* count) {
    *count = static_cast<long>(gPcm.size());
    return gPcm.data();
}
// Empties both records and sets the results that later init-params and encode calls return.
__attribute__((visibility("default"))) void fake_lame_reset(int initParamsResult, int encodeResult) {
    gLog.clear();
    gPcm.clear();
    gInitParamsResult = initParamsResult;
    gEncodeResult = encodeResult;
}

// Each expansion defines a setter that logs its own name with the value and returns 0.
#define FAKE_SETTER(name)                                                                                    \
    __attribute__((visibility("default"))) int name(void*, int value) {                                      \
        Log(#name, value);                                                                                   \
        return 0;                                                                                            \
    }

__attribute__((visibility("default"))) void* lame_init() {
    Log("lame_init", 0);
    return &gDummyHandle;
}
__attribute__((visibility("default"))) int lame_close(void*) {
    Log("lame_close", 0);
    return 0;
}
__attribute__((visibility("default"))) int lame_set_num_samples(void*, unsigned long value) {
    Log("lame_set_num_samples", static_cast<long>(value));
    return 0;
}
FAKE_SETTER(lame_set_in_samplerate)
FAKE_SETTER(lame_set_num_channels)
FAKE_SETTER(lame_set_out_samplerate)
FAKE_SETTER(lame_set_mode)
FAKE_SETTER(lame_set_copyright)
FAKE_SETTER(lame_set_original)
FAKE_SETTER(lame_set_error_protection)
FAKE_SETTER(lame_set_brate)
FAKE_SETTER(lame_set_quality)
FAKE_SETTER(lame_set_bWriteVbrTag)
FAKE_SETTER(lame_set_VBR)
FAKE_SETTER(lame_set_VBR_q)
FAKE_SETTER(lame_set_VBR_min_bitrate_kbps)
FAKE_SETTER(lame_set_VBR_max_bitrate_kbps)
FAKE_SETTER(lame_set_preset)

__attribute__((visibility("default"))) int lame_init_params(void*) {
    Log("lame_init_params", 0);
    return gInitParamsResult;
}
__attribute__((visibility("default"))) void get_lame_version_numerical(TFakeVersion* v) {
    *v = TFakeVersion{3, 42, 0, 0, 0, 0, 0, 0, ""};
}
// samples counts frames, and two shorts are copied per frame. A positive preset result fills that
// many bytes with 0xAB, capped at size; zero or a negative result writes nothing.
__attribute__((visibility("default"))) int lame_encode_buffer_interleaved(void*, short* pcm, int samples,
                                                                          unsigned char* mp3, int size) {
    Log("lame_encode_buffer_interleaved", samples);
    gPcm.insert(gPcm.end(), pcm, pcm + 2 * static_cast<long>(samples));
    if (gEncodeResult > 0) {
        for (int i = 0; i < gEncodeResult && i < size; ++i)
            mp3[i] = 0xAB;
    }
    return gEncodeResult;
}
#ifndef FAKE_LAME_PARTIAL
// Left out under FAKE_LAME_PARTIAL, so that build lacks this entry point; otherwise it logs and
// reports zero flushed bytes.
__attribute__((visibility("default"))) int lame_encode_flush(void*, unsigned char*, int) {
    Log("lame_encode_flush", 0);
    return 0;
}
#endif
}
