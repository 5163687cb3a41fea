#include "controls/uQelFlash.h"

#include <QFile>
#include <QFileInfo>

TQelFlashControl::TQelFlashControl(QWidget* parent) : TQelControl(parent) {
    SetPixelHitTest(false);
    // Without mouse events the movie never takes a hit: clicks reach whatever lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setGeometry(0, 0, 10, 10);
    hasPlayer_ = CreatePlayer();
}

// No Shockwave Flash object exists here; the control stays without a player, silently.
bool TQelFlashControl::CreatePlayer() {
    return false;
}

void TQelFlashControl::SetAllowMouseEvents(bool value) {
    allowMouseEvents_ = value;
    setAttribute(Qt::WA_TransparentForMouseEvents, !value);
}

bool TQelFlashControl::LoadMovie(const QString& name, const QString& resourceType) {
    StopAndDeactivate();
    if (!hasPlayer_) return false;
    const QString path = resourceType.isEmpty() ? name : QStringLiteral(":/%1/%2").arg(resourceType, name);
    if (resourceType.isEmpty() && !QFileInfo::exists(path)) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return LoadMovieFromStream(f);
}

// A movie is handed to the player inside its persisted state. No player can be created here, so
// there is no state to build and nothing of the stream is read.
bool TQelFlashControl::LoadMovieFromStream(QIODevice&) {
    return false;
}

void TQelFlashControl::StopAndDeactivate() {}

void TQelFlashControl::Paint(QPainter&) {}
