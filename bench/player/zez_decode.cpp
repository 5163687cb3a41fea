// Decodes files through the player library as the program does (dlopen, numbered entries, the
// decoder table) and reports how long it took. Used by run_bench.sh; also handy by hand:
//   zez_decode <program folder> <file> [--out pcm-file] [--seek seconds]
//   zez_decode <program folder> --open-player <file>   (time from Open to the "opened" state)
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "player/ZEZadedeAbi.h"

namespace {

// Decodes UTF-8 by the lead byte alone: 0xC0 and up starts two bytes, 0xE0 three, 0xF0 four, and
// the lead keeps 0x1F, 0x0F or 0x07 of its bits. For example, C3 A9 gives (0x03 << 6) | 0x29 =
// 0xE9. Code points from 0x10000 up become a surrogate pair: U+1F600 leaves 0xF600, which gives
// 0xD83D then 0xDE00.
std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        uint32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Shared by the player's notification callback and main: state holds the last state posted and is
// guarded by lock, and changed wakes the waiting thread.
struct Waiter {
    std::mutex lock;
    std::condition_variable changed;
    int state = 0;
};

// Ignores every message but WM_PLAYERSTATE and keeps only the low byte of wParam as the state,
// notifying while the lock is held.
void Post(void* context, uint32_t msg, uintptr_t wParam, intptr_t) {
    auto* w = static_cast<Waiter*>(context);
    if (msg != WM_PLAYERSTATE) return;
    std::lock_guard<std::mutex> guard(w->lock);
    w->state = int(wParam & 0xFF);
    w->changed.notify_all();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <program folder> <file> [--out pcm] [--seek s] | --open-player <file>\n",
                     argv[0]);
        return 2;
    }
    // The library is looked up by name inside the program folder given first, and its numbered
    // entries create a decoder and a player.
    const std::string library = std::string(argv[1]) + "/" + ZEZADEDE_LIBRARY_NAME;
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    auto createDecoder = reinterpret_cast<ZEZadede_2_Fn>(dlsym(handle, "ZEZadede_2"));
    auto createPlayer = reinterpret_cast<ZEZadede_3_Fn>(dlsym(handle, "ZEZadede_3"));
    // The clock starts after loading, so the reported seconds cover opening, seeking, every Read
    // and the file writes, but not dlopen.
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    // The opened or failed state arrives through Post, so main waits on the condition variable
    // until either is set; took runs from just before Open to that wake-up.
    if (std::strcmp(argv[2], "--open-player") == 0 && argc > 3) {
        Waiter waiter;
        ZNotifyTarget target{&waiter, &Post};
        ZPlayer* player = createPlayer(&target);
        const std::u16string name = ToUtf16(argv[3]);
        const auto openStart = std::chrono::steady_clock::now();
        player->ops->Open(player, reinterpret_cast<const uint16_t*>(name.c_str()), 0, 0);
        std::unique_lock<std::mutex> guard(waiter.lock);
        waiter.changed.wait(guard,
                            [&] { return waiter.state == ZPS_OPENED || waiter.state == ZPS_OPEN_FAILED; });
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - openStart).count();
        guard.unlock();
        TStreamFormat format{};
        player->ops->GetFormat(player, &format);
        // samples is Duration times SampleRate, e.g. 180 s at 44100 Hz gives 7938000.
        std::printf("state %d open_seconds %.6f duration %.9f rate %d samples %.0f\n", waiter.state, took,
                    format.Duration, format.SampleRate, format.Duration * format.SampleRate);
        player->ops->Release(player);
        return waiter.state == ZPS_OPENED ? 0 : 1;
    }

    std::string out;
    double seek = -1;
    // Options after the file are read as flag-value pairs; unknown flags and a last flag with no
    // value are passed over.
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        if (std::strcmp(argv[i], "--seek") == 0) seek = std::atof(argv[i + 1]);
    }
    ZDecoder* decoder = createDecoder();
    const std::u16string name = ToUtf16(argv[2]);
    if ((decoder->ops->Open(decoder, reinterpret_cast<const uint16_t*>(name.c_str())) & 0xFF) == 0) {
        std::fprintf(stderr, "not decodable: %s\n", argv[2]);
        decoder->ops->Release(decoder);
        return 1;
    }
    TStreamFormat format{};
    decoder->ops->GetFormat(decoder, &format);
    if (seek >= 0) decoder->ops->Seek(decoder, &seek);
    FILE* file = out.empty() ? nullptr : std::fopen(out.c_str(), "wb");
    std::vector<char> buffer(32768);
    long long bytes = 0;
    // Reads 32 KiB blocks until Read returns a negative count, adding up the bytes and appending
    // them to the PCM file when --out was given.
    for (;;) {
        const int got = decoder->ops->Read(decoder, buffer.data(), int(buffer.size()));
        if (got < 0) break;
        bytes += got;
        if (file) std::fwrite(buffer.data(), 1, size_t(got), file);
    }
    if (file) std::fclose(file);
    // Counts two bytes per sample per channel: 176400 bytes of stereo give 44100 frames, one
    // second at 44100 Hz, to set against duration_samples.
    const long long frames = bytes / (2 * format.Channels);
    std::printf("seconds %.6f channels %d rate %d bitrate %d duration %.9f duration_samples %.0f "
                "decoded_samples %lld\n",
                seconds(), format.Channels, format.SampleRate, format.BitRate, format.Duration,
                format.Duration * format.SampleRate, frames);
    decoder->ops->Release(decoder);
    return 0;
}
