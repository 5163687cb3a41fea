// Draws the main window with a song loaded, its waveform drawn and the suggested section marked, in
// one shipped skin, to a PNG.
//   mainwindow_screenshot SKIN_INDEX OUTPUT.png [en]
// Headless with QT_QPA_PLATFORM=offscreen; the song is generated on the spot.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <cstdio>

#include "app/Language.h"
#include "audio/uZEZadede.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "tests/mainwindow/MainWindowSupport.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mainwindow_screenshot SKIN_INDEX OUTPUT.png [en]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    vt_mw::Init();
    // The window in English, as the program shows it on a desktop in another language.
    if (argc > 3 && QString::fromLatin1(argv[3]) == u"en" &&
        !InstallLanguage(TLanguage::English, QStringLiteral(VT_PROGRAM_DIR)))
        return 1;
    platform::ScriptedFileDialogs files;
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral(u"海边的晚风.mp3"));
    // A tone that swells and fades, with louder and quieter passages, so the waveform has a shape.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "aevalsrc=0.8*sin(2*PI*220*t)*(0.55+0.45*sin(2*PI*t/"
                                            "9))*(0.5+0.5*mod(floor(t/20)\\,2)):s=44100:d=214",
                                            "-ac", "2", "-b:a", "192k", song});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return 1;

    TfrmRingMain window(vt_mw::Paths());
    // 0: the light SkinRes.skn the window starts with; 1: the dark package from Skins/.
    if (QString::fromLatin1(argv[1]).toInt() == 1) {
        const int dark = window.FindOrAddSkin(vt_mw::ProgramFolder() + QStringLiteral("Skins/VornDark.zip"));
        SkinManager()->SelectSkin(dark, 0, false, false, 0);
    }
    window.show();
    files.answers.push_back(song);
    window.btnOpenClick();
    vt_mw::WaitUntil([&] { return !window.NewSongPending; });
    window.Player()->Pause();
    vt_mw::WaitUntil([&] { return window.Player()->State != ZPS_PLAYING; });
    // The waveform complete and the suggested section marked, the play position inside it.
    vt_mw::WaitUntil([&] { return window.btnSuggestSection->isEnabled(); }, 60000);
    window.btnSuggestSectionClick();
    window.tbSelectSection->SetPosNoEvent(window.tbSelectSection->StartPos() + 40);
    window.ldPlayTime->SetTime(71);
    window.btnPlayPause->setEnabled(true);
    QCoreApplication::processEvents();

    QImage shot(window.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    const QRegion shape = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
    window.render(&shot, QPoint(), shape);
    return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
