// A child process for the sound-loading tests: loads the player library as the program does,
// decodes a song, then plays it, and reports after each step whether SDL is mapped. Run with a
// library path that hides or breaks SDL, it shows how the player behaves without it.
//   zez_sound_probe <program folder> <song (ASCII path)>
// Prints "key=value" lines; exits 0 unless something could not be set up.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/ZEZadedeAbi.h"

namespace {

bool SdlMapped() {
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

struct Waiter {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> states;
};

void Post(void* context, uint32_t msg, uintptr_t wParam, intptr_t) {
    if (msg != WM_PLAYERSTATE) return;
    auto* w = static_cast<Waiter*>(context);
    std::lock_guard<std::mutex> guard(w->lock);
    w->states.push_back(int(wParam & 0xFF));
    w->changed.notify_all();
}

// The first of the wanted states posted after the first `skip` notifications, or 0 on time-out.
int WaitForState(Waiter& w, size_t skip, std::initializer_list<int> wanted) {
    std::unique_lock<std::mutex> lock(w.lock);
    int found = 0;
    w.changed.wait_for(lock, std::chrono::seconds(10), [&] {
        for (size_t i = skip; i < w.states.size() && !found; ++i)
            for (int s : wanted)
                if (w.states[i] == s) found = s;
        return found != 0;
    });
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program folder> <song>\n", argv[0]);
        return 2;
    }
    const std::string library = std::string(argv[1]) + "/" + ZEZADEDE_LIBRARY_NAME;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    auto createDecoder = reinterpret_cast<ZEZadede_2_Fn>(dlsym(handle, "ZEZadede_2"));
    auto createPlayer = reinterpret_cast<ZEZadede_3_Fn>(dlsym(handle, "ZEZadede_3"));
    if (!createDecoder || !createPlayer) return 1;
    std::printf("sdl-after-load=%d\n", SdlMapped());

    std::u16string name(argv[2], argv[2] + std::char_traits<char>::length(argv[2]));
    ZDecoder* decoder = createDecoder();
    if (!decoder || !(decoder->ops->Open(decoder, reinterpret_cast<const uint16_t*>(name.c_str())) & 0xFF))
        return 1;
    std::vector<char> buffer(32768);
    long long bytes = 0;
    for (int got; (got = decoder->ops->Read(decoder, buffer.data(), int32_t(buffer.size()))) >= 0;)
        bytes += got;
    decoder->ops->Release(decoder);
    std::printf("decoded-bytes=%lld\n", bytes);
    std::printf("sdl-after-decode=%d\n", SdlMapped());

    Waiter waiter;
    const ZNotifyTarget target{&waiter, &Post};
    ZPlayer* player = createPlayer(&target);
    if (!player) return 1;
    // Twice: a second attempt after a failed one must fail the same way, not crash or hang.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        size_t seen;
        {
            std::lock_guard<std::mutex> guard(waiter.lock);
            seen = waiter.states.size();
        }
        player->ops->Open(player, reinterpret_cast<const uint16_t*>(name.c_str()), 0, 0);
        const int opened = WaitForState(waiter, seen, {ZPS_OPENED, ZPS_OPEN_FAILED});
        std::printf("open-%d=%d\n", attempt, opened);
        player->ops->Play(player);
        bool played = false;
        if (opened == ZPS_OPENED) {
            played = WaitForState(waiter, seen, {ZPS_PLAYING}) != 0;
        } else {
            // Nothing to play: Play must stay without effect.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::lock_guard<std::mutex> guard(waiter.lock);
            for (size_t i = seen; i < waiter.states.size(); ++i)
                played = played || waiter.states[i] == ZPS_PLAYING;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (played && player->ops->GetPosition(player) <= 0.1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::printf("playing-%d=%d position-%d=%.3f\n", attempt, int(played), attempt,
                    player->ops->GetPosition(player));
    }
    player->ops->Release(player);
    std::printf("sdl-after-play=%d\n", SdlMapped());
    std::fflush(stdout);
    return 0;
}
