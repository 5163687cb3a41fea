#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace zez {

// Renders a MIDI song (standard MIDI file, or one inside a RIFF RMID wrapper) with FluidSynth and
// a General MIDI sound font from the system into a 16-bit stereo 44.1 kHz WAVE file, from the first
// event until the last note has died away. FluidSynth is loaded on first use, so songs of other
// kinds never map it. False (and no file left) when FluidSynth, a sound font or a playable song is
// missing, or abort was set.
bool RenderMidiToWav(const std::string& midiPath, const std::string& wavPath, const std::atomic<bool>* abort);

// A MIDI song's temporary WAVE rendering; the file goes with the last holder.
class MidiRendering {
public:
    explicit MidiRendering(std::string wavPath) : path_(std::move(wavPath)) {}
    ~MidiRendering();
    MidiRendering(const MidiRendering&) = delete;
    MidiRendering& operator=(const MidiRendering&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The rendering of midiPath into TMPDIR (or /tmp). A song is rendered once however many decoders
// open it (the player, the window's and the scanner's open a song together): a decoder asking while
// another renders the same unchanged file waits for that rendering. Null when it cannot be rendered
// or abort was set.
std::shared_ptr<const MidiRendering> RenderMidiShared(const std::string& midiPath,
                                                      const std::atomic<bool>* abort);

} // namespace zez
