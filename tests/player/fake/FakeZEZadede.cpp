// A stand-in for the player library: it records every call with the slot it arrived through and
// lets the test script answers and notifications. The tables are laid out by slot number here, not
// through ZEZadedeAbi.h's structures, so a wrong slot in that header shows up as a wrong call.
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "player/ZEZadedeAbi.h"

// C linkage and default visibility, so dlsym finds each name unmangled.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Serialises access to g_log in Log, FakeLog and FakeClearLog.
std::mutex g_lock;
std::string g_log;
TStreamFormat g_playerFormat{};
TStreamFormat g_decoderFormat{};
int32_t g_openResult = 1;
double g_position = 0;
int g_livePlayers = 0;
bool g_postOnRelease = false;

// Each entry ends with ';', so a whole log ends with one too, as the tests' expected strings do.
void Log(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += line;
    g_log += ';';
}

std::string Narrow(const uint16_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, *text < 0x80 ? "%c" : "\\u%04x", unsigned(*text));
        out += buffer;
    }
    return out;
}

// %g drops trailing zeros: 50.0 prints as "50", and 12.25 and 1.5 print as written.
std::string Num(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// ops comes first, so each object begins with a pointer to its slot table; target is a copy of
// what CreatePlayer was given.
struct FakePlayer {
    void* const* ops;
    ZNotifyTarget target;
};
struct FakeDecoder {
    void* const* ops;
};

// The only player FakePost reaches; cleared when that player is released.
FakePlayer* g_lastPlayer = nullptr;

// Logs "slot" plus the slot number for a call through an entry that has no function of its own;
// the decoder's slot 2 uses 102 so it is not mistaken for player slot 2.
template <int Slot> int32_t WrongSlot(void*) {
    Log("slot" + std::to_string(Slot));
    return 0;
}

// --- player, by slot ---
void P1Open(FakePlayer*, const uint16_t* name, double start, double end) {
    Log("Open(" + Narrow(name) + "," + Num(start) + "," + Num(end) + ")");
}
void P2Play(FakePlayer*) {
    Log("Play");
}
void P3Pause(FakePlayer*) {
    Log("Pause");
}
void P5SetVolume(FakePlayer*, int32_t level) {
    Log("SetVolume(" + std::to_string(level) + ")");
}
void P15Seek(FakePlayer*, double seconds) {
    Log("Seek(" + Num(seconds) + ")");
}
// Not logged, so the log does not depend on how often the wrapper reads the position.
double P16GetPosition(FakePlayer*) {
    return g_position;
}
void P18GetFormat(FakePlayer*, TStreamFormat* format) {
    Log("GetFormat");
    *format = g_playerFormat;
}
void P32SetOption(FakePlayer*, int32_t a, int32_t b) {
    Log("SetOption(" + std::to_string(a) + "," + std::to_string(b) + ")");
}
// The optional post happens before the object is freed, through the target it still holds.
void P39Release(FakePlayer* self) {
    Log("Release");
    // A library may post while it is being released; the wrapper must survive that.
    if (g_postOnRelease && self->target.post) self->target.post(self->target.context, WM_PLAYERSTATE, 1, 0);
    if (g_lastPlayer == self) g_lastPlayer = nullptr;
    --g_livePlayers;
    delete self;
}

// --- decoder, by slot ---
int32_t D0Open(FakeDecoder*, const uint16_t* name) {
    Log("DOpen(" + Narrow(name) + ")");
    return g_openResult;
}
void D1Seek(FakeDecoder*, const double* seconds) {
    Log("DSeek(" + Num(*seconds) + ")");
}
int32_t D3Read(FakeDecoder*, void*, int32_t count) {
    Log("DRead(" + std::to_string(count) + ")");
    return count / 2;
}
void D4GetFormat(FakeDecoder*, TStreamFormat* format) {
    Log("DGetFormat");
    *format = g_decoderFormat;
}
void D5Release(FakeDecoder* self) {
    Log("DRelease");
    delete self;
}

template <size_t N> struct Table { void* slots[N]; };

// The pack expansion fills all 40 entries with WrongSlot<I>, and the known slots are then
// overwritten, so every other index up to 39 logs its own number.
template <int... I> Table<40> PlayerTable(std::integer_sequence<int, I...>) {
    Table<40> t{{reinterpret_cast<void*>(&WrongSlot<I>)...}};
    t.slots[1] = reinterpret_cast<void*>(&P1Open);
    t.slots[2] = reinterpret_cast<void*>(&P2Play);
    t.slots[3] = reinterpret_cast<void*>(&P3Pause);
    t.slots[5] = reinterpret_cast<void*>(&P5SetVolume);
    t.slots[15] = reinterpret_cast<void*>(&P15Seek);
    t.slots[16] = reinterpret_cast<void*>(&P16GetPosition);
    t.slots[18] = reinterpret_cast<void*>(&P18GetFormat);
    t.slots[32] = reinterpret_cast<void*>(&P32SetOption);
    t.slots[39] = reinterpret_cast<void*>(&P39Release);
    return t;
}

// Built once; every FakePlayer points into this one table.
const Table<40> kPlayerTable = PlayerTable(std::make_integer_sequence<int, 40>{});
const Table<6> kDecoderTable = {{reinterpret_cast<void*>(&D0Open), reinterpret_cast<void*>(&D1Seek),
                                 reinterpret_cast<void*>(&WrongSlot<102>), reinterpret_cast<void*>(&D3Read),
                                 reinterpret_cast<void*>(&D4GetFormat), reinterpret_cast<void*>(&D5Release)}};

} // namespace

#ifndef FAKE_WITHOUT_FACTORIES
// The two factories are left out of the build when FAKE_WITHOUT_FACTORIES is defined.
FAKE_EXPORT ZDecoder* ZEZadede_2(void) {
    Log("CreateDecoder");
    return reinterpret_cast<ZDecoder*>(new FakeDecoder{kDecoderTable.slots});
}

FAKE_EXPORT ZPlayer* ZEZadede_3(const ZNotifyTarget* window) {
    Log("CreatePlayer");
    // The notify target is copied, so the caller's structure need not outlive this call.
    auto* p = new FakePlayer{kPlayerTable.slots, *window};
    g_lastPlayer = p;
    ++g_livePlayers;
    return reinterpret_cast<ZPlayer*>(p);
}
#endif

// The other numbered entries only log, so any call to them shows up in the log.
FAKE_EXPORT int32_t ZEZadede_1(void) {
    Log("Export1");
    return 0;
}
FAKE_EXPORT int32_t ZEZadede_4(void) {
    Log("Export4");
    return 0;
}
FAKE_EXPORT int32_t ZEZadede_5(void) {
    Log("Export5");
    return 0;
}

// --- the test's controls ---
FAKE_EXPORT const char* FakeLog(void) {
    // Static, so the returned pointer stays valid after the lock is released, until the next
    // FakeLog call.
    static std::string copy;
    std::lock_guard<std::mutex> guard(g_lock);
    copy = g_log;
    return copy.c_str();
}
// Leaves the log, the live count and the last player alone; FakeClearLog clears the log.
FAKE_EXPORT void FakeReset(void) {
    g_playerFormat = g_decoderFormat = TStreamFormat{};
    g_openResult = 1;
    g_position = 0;
    g_postOnRelease = false;
}
FAKE_EXPORT void FakeClearLog(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.clear();
}
// wParam carries the state, and lParam is always 0.
FAKE_EXPORT void FakePost(uint32_t msg, uintptr_t wParam) {
    if (g_lastPlayer && g_lastPlayer->target.post)
        g_lastPlayer->target.post(g_lastPlayer->target.context, msg, wParam, 0);
}
FAKE_EXPORT void FakeSetPlayerFormat(const TStreamFormat* f) {
    g_playerFormat = *f;
}
FAKE_EXPORT void FakeSetDecoderFormat(const TStreamFormat* f) {
    g_decoderFormat = *f;
}
FAKE_EXPORT void FakeSetOpenResult(int32_t r) {
    g_openResult = r;
}
FAKE_EXPORT void FakeSetPosition(double p) {
    g_position = p;
}
FAKE_EXPORT void FakeSetPostOnRelease(int on) {
    g_postOnRelease = on != 0;
}
FAKE_EXPORT int FakeLivePlayers(void) {
    return g_livePlayers;
}
