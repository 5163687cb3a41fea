// The library's C face: the five numbered exports, the optional song probe and the operation tables. Nothing
// may throw across this boundary, so every entry catches.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "player/SongDecoder.h"
#include "player/SongPlayer.h"
#include "player/SongProbe.h"
#include "player/Utf16Path.h"
#include "player/ZEZadedeAbi.h"

// Default visibility keeps the exported entry points visible even when the rest of the library is
// built with hidden symbols.
#define ZEZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Fills every operation slot that has no real handler, in both tables, and returns 0.
int32_t NoOp(void*) {
    return 0;
}

// --- decoder object ---------------------------------------------------------------------------

struct DecoderObject {
    ZDecoder base; // first: the program holds a ZDecoder*
    zez::SongDecoder decoder;
};

// Sound only because base is the first member: the ZDecoder* handed out by ZEZadede_2 has the same
// address as its DecoderObject.
DecoderObject* AsDecoder(ZDecoder* self) {
    return reinterpret_cast<DecoderObject*>(self);
}

// Returns 1 only when self is non-null and the decoder opens the converted path. A throw, from the
// conversion or the open, gives 0.
int32_t DecoderOpen(ZDecoder* self, const uint16_t* fileName) {
    try {
        return self && AsDecoder(self)->decoder.Open(zez::Utf16ToUtf8(fileName)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void DecoderSeek(ZDecoder* self, const double* seconds) {
    if (!self || !seconds) return;
    try {
        zez::SongDecoder& d = AsDecoder(self)->decoder;
        if (!d.IsOpen()) return;
        // Seconds to samples rounds to the nearest sample, halves to even.
        const double sample = std::nearbyint(*seconds * d.SampleRate());
        // The self-comparison is true only for NaN, which seeks to 0. The clamp keeps the double
        // inside int64 range before conversion. Example: 1.5 s at 44100 Hz gives sample 66150.
        d.SeekSample(sample != sample ? 0 : int64_t(std::clamp(sample, 0.0, 9.0e18)));
    } catch (...) {
    }
}

// count is in bytes and is turned into whole frames. Example: stereo gives frameBytes 4, so count
// 10 asks for 2 frames and returns 8. A count of 3 asks for 0 frames and returns 0, not -1, so a
// too-small buffer is not taken for the end of the song.
int32_t DecoderRead(ZDecoder* self, void* buffer, int32_t count) {
    if (!self || !buffer || count < 0) return -1;
    try {
        zez::SongDecoder& d = AsDecoder(self)->decoder;
        // -1 marks the end of the song, as well as a closed decoder.
        if (!d.IsOpen() || d.Position() >= d.TotalSamples()) return -1;
        const int frameBytes = 2 * d.Channels();
        const int64_t frames = d.Read(static_cast<int16_t*>(buffer), count / frameBytes);
        if (frames <= 0) return count < frameBytes ? 0 : -1;
        return int32_t(frames * frameBytes);
    } catch (...) {
        return -1;
    }
}

void DecoderGetFormat(ZDecoder* self, TStreamFormat* format) {
    // Zeroed first, so a closed decoder reports an all-zero format.
    if (!self || !format) return;
    *format = TStreamFormat{};
    const zez::SongDecoder& d = AsDecoder(self)->decoder;
    if (!d.IsOpen()) return;
    format->BitsPerSample = 16;
    format->Channels = d.Channels();
    format->SampleRate = d.SampleRate();
    format->BitRate = d.BitRateKbps();
    format->Duration = d.Duration();
}

void DecoderRelease(ZDecoder* self) {
    try {
        delete AsDecoder(self);
    } catch (...) {
    }
}

// Slot order is fixed by ZDecoderOps; the third slot has no work to do and gets NoOp.
const ZDecoderOps kDecoderOps = {
    &DecoderOpen, &DecoderSeek,      reinterpret_cast<ZNoOp>(&NoOp),
    &DecoderRead, &DecoderGetFormat, &DecoderRelease,
};

// --- player object ----------------------------------------------------------------------------

struct PlayerObject {
    ZPlayer base; // first: the program holds a ZPlayer*
    zez::SongPlayer player;
    explicit PlayerObject(const ZNotifyTarget& target) : player(target) {}
};

zez::SongPlayer* AsPlayer(ZPlayer* self) {
    return self ? &reinterpret_cast<PlayerObject*>(self)->player : nullptr;
}

// Swallows every exception, so no player call can throw across the C boundary.
template <typename Fn> void Guarded(Fn&& fn) {
    try {
        fn();
    } catch (...) {
    }
}

void PlayerOpen(ZPlayer* self, const uint16_t* fileName, double start, double end) {
    if (auto* p = AsPlayer(self)) Guarded([&] { p->Open(zez::Utf16ToUtf8(fileName)); });
}
void PlayerPlay(ZPlayer* self) {
    if (auto* p = AsPlayer(self)) Guarded([&] { p->Play(); });
}
void PlayerPause(ZPlayer* self) {
    if (auto* p = AsPlayer(self)) Guarded([&] { p->Pause(); });
}
void PlayerSetVolume(ZPlayer* self, int32_t level) {
    if (auto* p = AsPlayer(self)) Guarded([&] { p->SetVolume(level); });
}
void PlayerSeek(ZPlayer* self, double seconds) {
    if (auto* p = AsPlayer(self)) Guarded([&] { p->Seek(seconds); });
}
// Stays 0 when self is null or Position throws.
double PlayerGetPosition(ZPlayer* self) {
    double position = 0;
    if (auto* p = AsPlayer(self)) Guarded([&] { position = p->Position(); });
    return position;
}
void PlayerGetFormat(ZPlayer* self, TStreamFormat* format) {
    if (!format) return;
    *format = TStreamFormat{};
    if (auto* p = AsPlayer(self)) Guarded([&] { *format = p->Format(); });
}
void PlayerSetOption(ZPlayer*, int32_t, int32_t) {}
// Returns the full UTF-16 length even when the copy is cut short, and writes no terminator.
// Example: a 10-unit name with capacity 4 copies 4 units and returns 10, so a caller can ask again
// with a larger buffer.
int32_t PlayerGetSongFile(ZPlayer* self, uint16_t* buffer, int32_t capacity) {
    int32_t length = 0;
    if (auto* p = AsPlayer(self))
        Guarded([&] {
            const std::u16string name = zez::Utf8ToUtf16(p->SongPath());
            length = static_cast<int32_t>(name.size());
            if (buffer && capacity > 0)
                std::copy_n(name.begin(), std::min(length, capacity), reinterpret_cast<char16_t*>(buffer));
        });
    return length;
}
void PlayerRelease(ZPlayer* self) {
    Guarded([&] { delete reinterpret_cast<PlayerObject*>(self); });
}

// Every slot is first set to NoOp, treating the table as an array of ZNoOp. This relies on every
// field being a function pointer of the same size. The handlers are then put in by name.
ZPlayerOps MakePlayerOps() {
    ZPlayerOps ops;
    ZNoOp* slots = reinterpret_cast<ZNoOp*>(&ops);
    std::fill(slots, slots + sizeof(ops) / sizeof(ZNoOp), reinterpret_cast<ZNoOp>(&NoOp));
    ops.Open = &PlayerOpen;
    ops.Play = &PlayerPlay;
    ops.Pause = &PlayerPause;
    ops.SetVolume = &PlayerSetVolume;
    ops.Seek = &PlayerSeek;
    ops.GetPosition = &PlayerGetPosition;
    ops.GetFormat = &PlayerGetFormat;
    ops.SetOption = &PlayerSetOption;
    ops.GetSongFile = &PlayerGetSongFile;
    ops.Release = &PlayerRelease;
    return ops;
}

// Built once during static initialisation; every player shares it.
const ZPlayerOps kPlayerOps = MakePlayerOps();

} // namespace

ZEZ_EXPORT int32_t ZEZadede_1(void) {
    return 0x00010000;
} // library version 1.0

// nothrow new gives null when memory runs out, and that null is returned as it is.
ZEZ_EXPORT ZDecoder* ZEZadede_2(void) {
    auto* object = new (std::nothrow) DecoderObject;
    if (object) object->base.ops = &kDecoderOps;
    return object ? &object->base : nullptr;
}

// A null window is replaced by a default-constructed target, so the player can still be made.
ZEZ_EXPORT ZPlayer* ZEZadede_3(const ZNotifyTarget* window) {
    try {
        ZNotifyTarget target = window ? *window : ZNotifyTarget{};
        auto* object = new PlayerObject(target);
        object->base.ops = &kPlayerOps;
        return &object->base;
    } catch (...) {
        return nullptr;
    }
}

// When codecSize > 0 the codec name is cut to codecSize - 1 bytes and always terminated. Example:
// codecSize 4 and "flac" give "fla". An exception reports ZSP_UNREADABLE.
ZEZ_EXPORT int32_t ZEZadedeProbeSong(const uint16_t* fileName, char* codec, int32_t codecSize) {
    try {
        std::string name;
        const int32_t result = zez::ProbeSong(zez::Utf16ToUtf8(fileName), name);
        if (codec && codecSize > 0) {
            const size_t n = std::min(name.size(), static_cast<size_t>(codecSize - 1));
            std::copy_n(name.data(), n, codec);
            codec[n] = '\0';
        }
        return result;
    } catch (...) {
        return ZSP_UNREADABLE;
    }
}

ZEZ_EXPORT int32_t ZEZadede_4(void) {
    return 0;
}
ZEZ_EXPORT int32_t ZEZadede_5(void) {
    return 0;
}
