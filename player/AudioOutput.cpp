#include "player/AudioOutput.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace zez::AudioOutput {
namespace {

constexpr const char* kDummyDriver = "dummy";
// SDL is loaded on the first output, not linked: decoding-only users (the ring maker, the command
// line cutter) never map it and its window-system and sound-server libraries.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The SDL functions the output uses, resolved by name from the loaded library.
#define ZEZ_SDL_FUNCTIONS(X)                                                                                 \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_WasInit)                                                                                           \
    X(SDL_Quit)                                                                                              \
    X(SDL_AudioInit)                                                                                         \
    X(SDL_AudioQuit)                                                                                         \
    X(SDL_GetCurrentAudioDriver)                                                                             \
    X(SDL_OpenAudioDevice)                                                                                   \
    X(SDL_PauseAudioDevice)                                                                                  \
    X(SDL_CloseAudioDevice)

struct Sdl {
#define ZEZ_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    ZEZ_SDL_FUNCTIONS(ZEZ_SDL_MEMBER)
#undef ZEZ_SDL_MEMBER

    // All or nothing: a library lacking any entry point is not used at all. Never unloaded, as
    // SDL's own threads and atexit state may outlive any one player.
    bool Load() {
        void* handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        bool complete = true;
#define ZEZ_SDL_RESOLVE(name)                                                                                \
    name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                        \
    complete = complete && name != nullptr;
        ZEZ_SDL_FUNCTIONS(ZEZ_SDL_RESOLVE)
#undef ZEZ_SDL_RESOLVE
        if (!complete) *this = Sdl{};
        return complete;
    }
};

struct System {
    std::mutex lock;
    Sdl sdl;
    bool loadTried = false;
    bool initialised = false;
    bool ownInit = false; // initialised by SDL_AudioInit directly, not by SDL_InitSubSystem
    int openDevices = 0;

    ~System() {
        // The process is ending (the library is never unmapped): every player is released by now.
        if (!initialised || openDevices > 0) return;
        if (ownInit)
            sdl.SDL_AudioQuit();
        else
            sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // We are SDL's only user in the process: let it free its own bookkeeping too.
        if (sdl.SDL_WasInit(SDL_INIT_EVERYTHING) == 0) sdl.SDL_Quit();
    }

    // One attempt per process: a missing library does not appear later, and every failed play
    // would otherwise search the library path again.
    bool EnsureLoaded() {
        if (!loadTried) {
            loadTried = true;
            sdl.Load();
        }
        return sdl.SDL_InitSubSystem != nullptr;
    }

    bool EnsureInitialised() {
        if (initialised) return true;
        if (!EnsureLoaded()) return false;
        if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            initialised = true;
            ownInit = false;
        } else if (sdl.SDL_AudioInit(kDummyDriver) == 0) {
            initialised = true;
            ownInit = true;
        }
        return initialised;
    }

    bool SwitchToDummy() {
        const char* current = sdl.SDL_GetCurrentAudioDriver();
        if (openDevices > 0 || (current && std::strcmp(current, kDummyDriver) == 0)) return false;
        sdl.SDL_AudioQuit();
        if (sdl.SDL_AudioInit(kDummyDriver) != 0) return false;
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
    const Sdl& sdl = sys.sdl;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;
    want.callback = callback;
    want.userdata = context;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the device takes, the callback keeps our layout.
    SDL_AudioDeviceID device = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0 && sys.SwitchToDummy()) device = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return 0;
    ++sys.openDevices;
    sdl.SDL_PauseAudioDevice(device, 0);
    return device;
}

void Preload() {
    System& sys = TheSystem();
    std::lock_guard<std::mutex> guard(sys.lock);
    sys.EnsureLoaded();
}

void Close(uint32_t device) {
    if (device == 0) return;
    System& sys = TheSystem();
    std::lock_guard<std::mutex> guard(sys.lock);
    sys.sdl.SDL_CloseAudioDevice(device);
    --sys.openDevices;
}

} // namespace zez::AudioOutput
