/*
 * Turns MIDI songs into temporary WAVE files with FluidSynth, which is loaded with dlopen, and
 * shares each rendering among the decoders that ask for it. LoadFluid resolves the needed
 * functions once per process. RenderMidiToWav reads the file and unwraps RMID if needed. It then
 * drives a synth clocked by sample count and writes blocks after a placeholder header. That header
 * is rewritten with the real length at the end. RenderMidiShared keys renderings by file identity
 * in a global map guarded by one mutex. A caller asking for a file that is being rendered waits on
 * a condition variable. A finished rendering lives as long as some caller holds its shared_ptr,
 * and MidiRendering's destructor removes the file.
 */
#include "player/MidiRenderer.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace zez {
namespace {

constexpr int kRate = 44100;
// 4096 frames is about 93 ms at 44.1 kHz: the unit for abort checks, silence tests and the tail
// count.
constexpr int kBlockFrames = 4096;
// Longer than any song; a MIDI file that loops for ever stops here.
constexpr int64_t kMaxFrames = int64_t(kRate) * 60 * 60;
// After the last event, notes ring out until a block is silent, at most this long.
constexpr int64_t kMaxTailFrames = int64_t(kRate) * 5;
// The largest MIDI file accepted, 16 MiB.
constexpr long kMaxMidiBytes = 16 << 20;
// Samples within ±3 count as silence.
constexpr int16_t kSilence = 3;
// FluidSynth's default gain (0.2) leaves a General MIDI song some 12 dB quieter than recorded music.
constexpr double kGain = 0.5;

// Sound fonts Debian installs: the alternatives link first, then the packages' own files.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"};

struct FluidApi {
    decltype(&::new_fluid_settings) newSettings = nullptr;
    decltype(&::delete_fluid_settings) deleteSettings = nullptr;
    decltype(&::fluid_settings_setnum) setNum = nullptr;
    decltype(&::fluid_settings_setstr) setStr = nullptr;
    decltype(&::fluid_settings_setint) setInt = nullptr;
    decltype(&::new_fluid_synth) newSynth = nullptr;
    decltype(&::delete_fluid_synth) deleteSynth = nullptr;
    decltype(&::fluid_synth_sfload) sfload = nullptr;
    decltype(&::fluid_synth_write_s16) writeS16 = nullptr;
    decltype(&::new_fluid_player) newPlayer = nullptr;
    decltype(&::delete_fluid_player) deletePlayer = nullptr;
    decltype(&::fluid_player_add_mem) addMem = nullptr;
    decltype(&::fluid_player_play) play = nullptr;
    decltype(&::fluid_player_get_status) status = nullptr;
    decltype(&::fluid_set_log_function) setLog = nullptr;
};

// Null when the library or any one symbol is missing. loaded is set only after every symbol
// resolved, and call_once makes concurrent first calls safe.
const FluidApi* LoadFluid() {
    static FluidApi api;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = ::dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        bool ok = true;
        // Stores each symbol; any null result turns ok false for the whole set.
        auto get = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, name));
            ok = ok && slot;
        };
        get(api.newSettings, "new_fluid_settings");
        get(api.deleteSettings, "delete_fluid_settings");
        get(api.setNum, "fluid_settings_setnum");
        get(api.setStr, "fluid_settings_setstr");
        get(api.setInt, "fluid_settings_setint");
        get(api.newSynth, "new_fluid_synth");
        get(api.deleteSynth, "delete_fluid_synth");
        get(api.sfload, "fluid_synth_sfload");
        get(api.writeS16, "fluid_synth_write_s16");
        get(api.newPlayer, "new_fluid_player");
        get(api.deletePlayer, "delete_fluid_player");
        get(api.addMem, "fluid_player_add_mem");
        get(api.play, "fluid_player_play");
        get(api.status, "fluid_player_get_status");
        get(api.setLog, "fluid_set_log_function");
        // Kept loaded for the life of the process: FluidSynth keeps global state of its own.
        if (!ok) return;
        // Damaged songs are expected input; FluidSynth's complaints about them would be noise.
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            api.setLog(level, nullptr, nullptr);
        loaded = true;
    });
    return loaded ? &api : nullptr;
}

// Returns the first candidate that exists as a regular file, or null when none does.
const char* SoundFont() {
    for (const char* path : kSoundFonts) {
        struct stat st {};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return nullptr;
}

bool ReadFile(const std::string& path, std::vector<char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n = 0;
    // The size is tested before each append, so reading stops once the limit is passed. The final
    // test then fails. A file of exactly 16 MiB still passes.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && long(bytes.size()) <= kMaxMidiBytes)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return long(bytes.size()) <= kMaxMidiBytes;
}

uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

// The standard MIDI file itself: the whole file, or the "data" chunk of a RIFF RMID file.
bool MidiBytes(std::vector<char>& bytes) {
    // Walks the RIFF chunks. When no "data" chunk is found the bytes are left as they are, and the
    // "MThd" test below fails on the "RIFF" tag.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "RMID", 4) == 0) {
        size_t at = 12;
        while (at + 8 <= bytes.size()) {
            const uint32_t size = Le32(bytes.data() + at + 4);
            if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                // Written as a subtraction, which cannot underflow because the loop keeps at + 8
                // within the vector, so a huge size value cannot wrap the bound.
                if (size > bytes.size() - at - 8) return false;
                bytes = std::vector<char>(bytes.begin() + long(at + 8), bytes.begin() + long(at + 8 + size));
                break;
            }
            // RIFF chunks are padded to an even length, hence the extra byte for an odd size.
            at += 8 + size + (size & 1);
        }
    }
    // 14 bytes is the smallest MIDI header chunk: tag, length and six bytes of fields.
    return bytes.size() >= 14 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Writes the 44-byte PCM header: format 1, 2 channels, 16 bits, block align 4, byte rate 176400.
// An hour (kMaxFrames = 158,760,000 frames) needs 635,040,000 data bytes, which fits in uint32.
bool WriteHeader(FILE* f, int64_t frames) {
    const uint32_t data = uint32_t(frames * 4);
    std::vector<unsigned char> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutLe(h, 36 + data, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);
    PutLe(h, 2, 2);
    PutLe(h, kRate, 4);
    PutLe(h, kRate * 4, 4);
    PutLe(h, 4, 2);
    PutLe(h, 16, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(h, data, 4);
    return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), f) == h.size();
}

// Owns the three FluidSynth objects and frees them in reverse order of creation: player, then
// synth, then settings.
struct Synth {
    const FluidApi& api;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    explicit Synth(const FluidApi& a) : api(a) {}
    ~Synth() {
        if (player) api.deletePlayer(player);
        if (synth) api.deleteSynth(synth);
        if (settings) api.deleteSettings(settings);
    }
};

} // namespace

bool RenderMidiToWav(const std::string& midiPath, const std::string& wavPath,
                     const std::atomic<bool>* abort) {
    const FluidApi* api = LoadFluid();
    const char* font = SoundFont();
    std::vector<char> midi;
    if (!api || !font || !ReadFile(midiPath, midi) || !MidiBytes(midi)) return false;

    Synth s(*api);
    s.settings = api->newSettings();
    if (!s.settings) return false;
    api->setNum(s.settings, "synth.sample-rate", kRate);
    api->setNum(s.settings, "synth.gain", kGain);
    // Driven by the samples we take, not the wall clock: rendering runs as fast as it can and the
    // result is the same every time.
    api->setStr(s.settings, "player.timing-source", "sample");
    api->setInt(s.settings, "synth.lock-memory", 0);
    api->setInt(s.settings, "synth.cpu-cores", 1);
    s.synth = api->newSynth(s.settings);
    if (!s.synth || api->sfload(s.synth, font, 1) == FLUID_FAILED) return false;
    s.player = api->newPlayer(s.synth);
    if (!s.player || api->addMem(s.player, midi.data(), midi.size()) != FLUID_OK ||
        api->play(s.player) != FLUID_OK)
        return false;

    FILE* f = std::fopen(wavPath.c_str(), "wb");
    if (!f) return false;
    // The zero-length header reserves the first 44 bytes; it is rewritten with the real count
    // after the loop.
    bool ok = WriteHeader(f, 0);
    std::vector<int16_t> block(size_t(kBlockFrames) * 2);
    int64_t frames = 0, tail = 0;
    bool anySound = false;
    while (ok && frames < kMaxFrames) {
        if (abort && abort->load()) {
            ok = false;
            break;
        }
        // Sampled before the block is written, so the block during which the last event ends still
        // counts as playing.
        const bool playing = api->status(s.player) == FLUID_PLAYER_PLAYING;
        // Left goes to offset 0 and right to offset 1, each with stride 2, in one buffer, which
        // gives interleaved stereo.
        if (api->writeS16(s.synth, kBlockFrames, block.data(), 0, 2, block.data(), 1, 2) != FLUID_OK) {
            ok = false;
            break;
        }
        // Silence here allows for FluidSynth's dither, which never lets a sample rest at zero.
        bool silent = true;
        for (int16_t v : block)
            if (v > kSilence || v < -kSilence) {
                silent = false;
                break;
            }
        if (!playing) {
            // After the last event: keep what still sounds, end at the first silent block.
            if (silent || (tail += kBlockFrames) > kMaxTailFrames) break;
        }
        // A song that renders only silence fails below.
        anySound = anySound || !silent;
        ok = std::fwrite(block.data(), sizeof(int16_t), block.size(), f) == block.size();
        frames += kBlockFrames;
    }
    // The header is rewritten only for a song with sound. fclose runs whatever ok is, and a failed
    // close also fails the rendering.
    ok = ok && frames > 0 && anySound && WriteHeader(f, frames);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) ::unlink(wavPath.c_str());
    return ok;
}

MidiRendering::~MidiRendering() {
    ::unlink(path_.c_str());
}

namespace {

// The same file unchanged: device, inode, size and modification time.
using SongKey = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

// rendering is true while a caller renders; otherwise done points weakly at the finished file, so
// the map never keeps a rendering alive.
struct SharedRendering {
    bool rendering = false; // a decoder is rendering it now
    std::weak_ptr<const MidiRendering> done;
};

// gSharedMutex guards gShared; gSharedChanged is notified each time an entry finishes.
std::mutex gSharedMutex;
std::condition_variable gSharedChanged;
std::map<SongKey, SharedRendering> gShared;

std::shared_ptr<const MidiRendering> RenderToTemporary(const std::string& midiPath,
                                                       const std::atomic<bool>* abort) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vorntone-midi-XXXXXX.wav";
    // The suffix length 4 keeps ".wav" after the six replaced characters. The descriptor is closed
    // and the path is reopened by RenderMidiToWav.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return nullptr;
    ::close(fd);
    // Made before rendering, so returning null drops the last holder and unlinks the partial file.
    auto rendering = std::make_shared<const MidiRendering>(name); // removes the file on failure too
    if (!RenderMidiToWav(midiPath, name, abort)) return nullptr;
    return rendering;
}

} // namespace

std::shared_ptr<const MidiRendering> RenderMidiShared(const std::string& midiPath,
                                                      const std::atomic<bool>* abort) {
    struct stat st {};
    if (::stat(midiPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // The modification time is part of the key, so an edited file is rendered anew.
    const SongKey key{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    std::unique_lock lock(gSharedMutex);
    for (;;) {
        // Drops entries whose rendering is finished and no longer held, on every pass.
        std::erase_if(gShared, [](const auto& e) { return !e.second.rendering && e.second.done.expired(); });
        const auto it = gShared.find(key);
        if (it == gShared.end()) break;
        if (!it->second.rendering) {
            if (auto done = it->second.done.lock()) return done;
            continue;
        }
        // Abort is checked before each wait, so a waiting caller can give up without the rendering
        // caller.
        if (abort && abort->load()) return nullptr;
        // Looked at now and then, so this decoder's own abort is seen while it waits.
        gSharedChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
    // Marked before unlocking, so that callers asking meanwhile wait instead of rendering too.
    gShared[key].rendering = true;
    lock.unlock();
    std::shared_ptr<const MidiRendering> made;
    // Catching here guarantees the entry is cleared below. Otherwise waiters would loop until
    // their own abort.
    try {
        made = RenderToTemporary(midiPath, abort);
    } catch (...) {
        made = nullptr;
    }
    lock.lock();
    // A failure removes the entry, so the next caller tries again, and notify_all wakes every
    // waiter to look.
    if (made)
        gShared[key] = SharedRendering{false, made};
    else
        gShared.erase(key);
    gSharedChanged.notify_all();
    return made;
}

} // namespace zez
