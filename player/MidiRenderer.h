#pragma once
#include <atomic>
#include <string>

namespace zez {

// Renders a MIDI song (standard MIDI file, or one inside a RIFF RMID wrapper) with FluidSynth and
// a General MIDI sound font from the system into a 16-bit stereo 44.1 kHz WAVE file, from the first
// event until the last note has died away. FluidSynth is loaded on first use, so songs of other
// kinds never map it. False (and no file left) when FluidSynth, a sound font or a playable song is
// missing, or abort was set.
bool RenderMidiToWav(const std::string& midiPath, const std::string& wavPath, const std::atomic<bool>* abort);

} // namespace zez
