// Linked into every test binary: tests run headless and without a sound card, whether started by
// CTest or by hand, and child processes they start inherit the same settings.
#include <cstdlib>

namespace {
const bool kEnvironmentSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
} // namespace

// Sanitizer builds: one-time allocations inside system audio and font libraries are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\nleak:libasound\nleak:libpulse\nleak:libfontconfig\nleak:libdbus\nleak:libQt6Gui\n"
           "leak:libavcodec\nleak:libavformat\nleak:libavutil\nleak:libmp3lame\nleak:libglib\nleak:"
           "libQt6WebEngineCore\n";
}
