/*
 * Keeps the song's playback in step with the section track bar. The play timer runs Tick, which
 * copies the player's position onto the LED time and the play thumb. While the listen preview is
 * on, Tick also pauses the player once the position passes the section's end. Dragging the thumb
 * stops the timer and shows the dragged time; releasing it restarts the timer and seeks. Listen
 * shortens the timer's interval so the preview's end is caught sooner, and StopListening restores
 * it.
 */
#include "app/RingPlayback.h"

#include <QTimer>
#include <algorithm>

#include "audio/uZEZadede.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelSectionTrackBar.h"
#include "platform/Numeric.h"

namespace {

// Timer intervals in milliseconds. The preview ticks four times as often, so its pause lands
// roughly one 50 ms interval past the section's end rather than 200 ms.
constexpr int kPlayInterval = 200;
constexpr int kListenInterval = 50;

} // namespace

double TRingPlayback::Duration() const {
    return Player ? Player->Format.Duration : 0.0;
}

void TRingPlayback::Seek(double fraction) {
    // No player yet (the window's first moments): nothing plays.
    if (!Player) return;
    Player->Seek(std::clamp(fraction, 0.0, 1.0));
}

void TRingPlayback::StopListening() {
    Listening = false;
    Timer->setInterval(kPlayInterval);
}

void TRingPlayback::Tick() {
    if (!Player || Player->State != ZPS_PLAYING) return;
    Led->SetTime(static_cast<int>(Player->Position()));
    Bar->SetPosNoEvent(static_cast<int>(Player->PositionFraction() * Bar->Max()));
    if (Listening) {
        // The end thumb's share of Max times the duration, rounded half to even to whole seconds.
        // For example, EndPos 600 of Max 1000 on a 200.4 s song gives 120.24, which rounds to 120,
        // so the pause comes once the position passes 120.
        const double endSecond = static_cast<double>(
            platform::RoundHalfEven(Bar->EndPos() * Duration() / static_cast<double>(Bar->Max())));
        if (Player->Position() > endSecond) {
            Player->Pause();
            StopListening();
        }
    }
}

void TRingPlayback::PositionChanging() {
    Timer->stop();
    Led->SetTime(static_cast<int>(Bar->Pos() / static_cast<double>(Bar->Max()) * Duration()));
}

void TRingPlayback::PositionChanged() {
    const double max = Bar->Max();
    const double f = Bar->Pos() / max;
    if (Listening && f > Bar->EndPos() / max) StopListening();
    // At the very end a seek would end the song at once: one second back.
    const double back = (f >= 1 && Duration() > 1) ? 1 / Duration() : 0;
    Timer->start();
    Seek(f - back);
}

void TRingPlayback::PlayPause(const QString& songFile) {
    if (!Player) return;
    if (Player->State == ZPS_PLAYING) {
        Player->Pause();
        return;
    }
    if (Player->State == ZPS_STOPPED || Player->State == ZPS_END) Player->Open(songFile, 0, 0);
    Player->Play();
}

void TRingPlayback::Listen(const QString& songFile) {
    if (!Player) return;
    Listening = true;
    Timer->setInterval(kListenInterval);
    if (Player->State == ZPS_PLAYING) {
        ToSectionStart();
    } else {
        Player->Open(songFile, 0, 0);
        Player->Play();
    }
}

void TRingPlayback::ToSectionStart() {
    Seek(Bar->StartPos() / static_cast<double>(Bar->Max()));
}
