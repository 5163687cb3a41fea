#pragma once
#include <QString>

#include "audio/uFloatEncoderModule.h"
#include "player/AacPluginAbi.h"

// The AAC plug-in in AudioPlugins/, loaded at run time like LAME.
inline constexpr const char* kAacPluginPath = "AudioPlugins/libVornAac.so";
// Loads it from programFolder (with a trailing '/'); true when it is usable. Loading again is harmless.
bool LoadAacPlugin(const QString& programFolder);
void UnloadAacPlugin();
// Null when not loaded.
const VornAacApi* AacPlugin();

// An iPhone hides a ring of this length or more.
inline constexpr int kM4rLimitMs = 30000;

// Writes the section as M4R (AAC in MP4 at 44.1 kHz, 128 kbit/s) through the AAC plug-in, with the
// ring's name in the file's own tags.
class TM4REncoder : public TFloatEncoderModule {
public:
    TM4REncoder();
    ~TM4REncoder() override;

    bool Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs, int fadeOutMs,
              int volume, int channels) override;
    void Close() override;
    QString GetDescription() const override;

    int BitRate = 128000;

private:
    // Hands one block of float frames to the plug-in.
    void EncodeBlock(const float* samples, int frames) override;
    void PrimeBlock(const float* samples, int frames) override;

    VornAacWriter* writer_ = nullptr;
};
