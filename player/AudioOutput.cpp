#include "AudioOutput.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>

namespace zez::AudioOutput {
namespace {

constexpr const char* kDummyDriver = "dummy";

struct System {
    std::mutex lock;
    bool initialised = false;
    bool ownInit = false; // initialised by SDL_AudioInit directly, not by SDL_InitSubSystem
    int openDevices = 0;

    ~System() {
        // The process is ending (the library is never unmapped): every player is released by now.
        if (!initialised || openDevices > 0) return;
        if (ownInit)
            SDL_AudioQuit();
        else
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // We are SDL's only user in the process: let it free its own bookkeeping too.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    bool EnsureInitialised() {
        if (initialised) return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            initialised = true;
            ownInit = false;
        } else if (SDL_AudioInit(kDummyDriver) == 0) {
            initialised = true;
            ownInit = true;
        }
        return initialised;
    }

    bool SwitchToDummy() {
        const char* current = SDL_GetCurrentAudioDriver();
        if (openDevices > 0 || (current && std::strcmp(current, kDummyDriver) == 0)) return false;
        SDL_AudioQuit();
        if (SDL_AudioInit(kDummyDriver) != 0) return false;
        return true;
    }
};

System& TheSystem() {
    static System system;
    return system;
}

} // namespace

uint32_t Open(int sampleRate, int channels, Callback callback, void* context) {
    System& sys = TheSystem();
    std::lock_guard<std::mutex> guard(sys.lock);
    if (!sys.EnsureInitialised()) return 0;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;
    want.callback = callback;
    want.userdata = context;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the device takes, the callback keeps our layout.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0 && sys.SwitchToDummy()) device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return 0;
    ++sys.openDevices;
    SDL_PauseAudioDevice(device, 0);
    return device;
}

void Close(uint32_t device) {
    if (device == 0) return;
    System& sys = TheSystem();
    std::lock_guard<std::mutex> guard(sys.lock);
    SDL_CloseAudioDevice(device);
    --sys.openDevices;
}

} // namespace zez::AudioOutput
