#pragma once
// Shared pieces of the main window tests: a program folder with the shipped skins, generated
// songs, waiting on the event loop, and a driver for the modal save progress window.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "app/ufrmRingMain.h"
#include "audio/uLameExport.h"
#include "audio/uM4REncoder.h"
#include "audio/uZEZadedeDllExport.h"
#include "audio/ufrmExportProgress.h"
#include "controls/uQelButton.h"
#include "controls/uQelProgress.h"
#include "platform/DialogDoubles.h"
#include "tests/support/EmbeddedBrowser.h"
#include "tests/support/Songs.h"
#include "tests/support/TestApp.h"
#include "tests/support/Wait.h"
#include "tests/support/WaveFile.h"

namespace vt_mw {

using vt_test::WaitUntil;

// One program folder per test process: the shipped skins and the icon, nothing else.
inline const QString& ProgramFolder() {
    static QTemporaryDir dir;
    static bool made = [] {
        const QString from = QStringLiteral(VT_PROGRAM_DIR "/");
        QFile::copy(from + QStringLiteral("SkinRes.skn"), dir.filePath(QStringLiteral("SkinRes.skn")));
        QDir(dir.path()).mkpath(QStringLiteral("Skins"));
        QFile::copy(from + QStringLiteral("Skins/VornDark.zip"),
                    dir.filePath(QStringLiteral("Skins/VornDark.zip")));
        QFile::copy(from + QStringLiteral("vorntone.png"), dir.filePath(QStringLiteral("vorntone.png")));
        QDir(dir.path()).mkpath(QStringLiteral("Desktop"));
        return true;
    }();
    (void)made;
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

inline TRingMainPaths Paths() {
    return {ProgramFolder(), ProgramFolder() + QStringLiteral("vorntone"),
            ProgramFolder() + QStringLiteral("Desktop")};
}

// The application, fonts and the player library, once per process.
inline void Init() {
    vt_test::GuiApp();
    static bool once = [] {
        RegisterFontSubstitutes();
        LoadZEZadede(QStringLiteral(VT_PROGRAM_DIR));
        LoadLame(QStringLiteral(VT_PROGRAM_DIR "/"));
        LoadAacPlugin(QStringLiteral(VT_PROGRAM_DIR "/"));
        return true;
    }();
    (void)once;
}

// A song made by ffmpeg: a tone (left 440 Hz, right 660 Hz when stereo). codecArgs picks the format.
inline bool MakeSong(const QString& path, double seconds, int rate, int channels,
                     const QStringList& codecArgs = {}) {
    return vt_test::MakeToneSong(path, seconds, rate, channels, codecArgs);
}

using vt_test::FileDigest;
inline QByteArray Digest(const QString& path) {
    return FileDigest(path);
}

// Plays the user in front of the save progress window: OK once the ring is saved, or Cancel at
// the first sight of the window when asked to. Counts the windows it saw.
class ProgressDriver : public QObject {
public:
    explicit ProgressDriver(bool cancel = false) : cancel_(cancel) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
    }
    int windowsSeen = 0;
    bool sawSuccess = false;
    int lastPosition = -1;
    QString lastInfo;

private:
    void Tick() {
        auto* w = qobject_cast<TfrmExportProgress*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        if (w != current_) {
            current_ = w;
            ++windowsSeen;
        }
        lastPosition = w->pbExportRing->Position();
        if (cancel_) {
            w->btnCancel->OnClick(w->btnCancel);
            return;
        }
        if (w->btnOK->isVisible()) {
            sawSuccess = !w->btnCancel->isVisible();
            w->btnOK->OnClick(w->btnOK);
        }
    }
    bool cancel_;
    QTimer timer_;
    QPointer<TfrmExportProgress> current_;
};

} // namespace vt_mw
