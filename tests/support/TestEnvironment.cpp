// Linked into every test binary: tests run headless and without a sound card, whether started by
// CTest or by hand, and child processes they start inherit the same settings.
#include <cstdlib>

namespace {
const bool kEnvironmentSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // For the programs the tests start (the window, the host stand-in, the ring service), as for
    // the tests themselves below.
    setenv("ASAN_OPTIONS", "new_delete_type_mismatch=0", 0);
    return true;
}();
} // namespace

// Sanitizer builds: one-time allocations inside system audio and font libraries are not ours.
// FFmpeg is not among them: every object the player library makes from it must be freed, and a
// forgotten one is reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\nleak:libasound\nleak:libpulse\nleak:libfontconfig\nleak:libdbus\nleak:libQt6Gui\n"
           "leak:libmp3lame\nleak:libglib\nleak:libQt6WebEngineCore\n";
}

// AddressSanitizer builds: the web engine frees some of its own objects with a sized delete of
// another size (its allocator's rule, not C++'s); it is not instrumented, so every page would end a
// run with that report. Our code is compiled with -Wall's checks on deletes through base pointers.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

// ThreadSanitizer builds: Qt, FFmpeg and SDL are not instrumented, so their own threads (Qt's
// pool for image work, decoder threads) synchronise where the sanitizer cannot see it. What those
// libraries allocate and free among themselves is left to them; our code stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\ncalled_from_lib:libQt6Widgets."
           "so.6\n"
           "called_from_lib:libQt6Network.so.6\ncalled_from_lib:libavcodec.so\ncalled_from_lib:libavformat."
           "so\n"
           "called_from_lib:libavutil.so\ncalled_from_lib:libswresample.so\ncalled_from_lib:libSDL2-2.0.so."
           "0\n"
           "called_from_lib:libasound.so.2\ncalled_from_lib:libpulse.so.0\ncalled_from_lib:libfontconfig.so."
           "1\n"
           "called_from_lib:libglib-2.0.so.0\ncalled_from_lib:libdbus-1.so.3\n"
           // FluidSynth renders MIDI songs with OpenMP threads and loads its sound font through
           // libinstpatch: neither is instrumented.
           "called_from_lib:libfluidsynth.so.3\ncalled_from_lib:libgomp.so.1\n"
           "called_from_lib:libinstpatch-1.0.so.2\nmutex:libinstpatch-1.0.so.2\n"
           // A queued call's functor is made by the posting thread and freed by Qt after it ran on
           // the receiving one; the hand-over is Qt's event queue lock.
           "race:QMetaCallEvent\n"
           // Likewise a message the player library's thread posts to its notification window.
           "race:platform::TNotifyWindow::event\nrace:platform::TPostedMessageEvent\n";
}

// Fixtures are made by child processes (ffmpeg, mount), started while test threads run.
extern "C" const char* __tsan_default_options() {
    return "die_after_fork=0";
}
