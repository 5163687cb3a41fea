#pragma once
#include <cstdint>

namespace zez {

// The process's sound output (SDL2, loaded on the first Open). When no real device opens — no
// sound card, no sound server, a headless test — SDL's "dummy" driver is used instead, which
// consumes samples in real time, so playing works the same everywhere.
namespace AudioOutput {

using Callback = void (*)(void* context, uint8_t* stream, int bytes);

// Opens a running output for 16-bit interleaved samples at the given rate and channel count; the
// callback is called on SDL's audio thread. 0 when SDL cannot be loaded or not even the dummy
// driver works.
uint32_t Open(int sampleRate, int channels, Callback callback, void* context);
// Stops the output; once it returns the callback is not running and is never called again.
void Close(uint32_t device);
// Loads SDL now if it is not loaded yet, so that a later Open does not wait for it. Blocking.
void Preload();

} // namespace AudioOutput
} // namespace zez
