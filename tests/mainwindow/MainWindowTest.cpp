// The main window driven as a user drives it: open, play, mark, choose settings, save.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QtEndian>
#include <unistd.h>

#include "app/RingSaveFlow.h"
#include "app/RingSection.h"
#include "app/SongKinds.h"
#include "app/UUserActionsAnalyser.h"
#include "app/UUserActionsAnalysingDefines.h"
#include "app/uExeInterface.h"
#include "audio/uRingMaker.h"
#include "audio/uZEZadede.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelMagnifier.h"
#include "controls/uQelPanel.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "online/WebBrowser.h"
#include "online/ufmWeb.h"
#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"
#include "tests/audio/SongSynth.h"
#include "tests/mainwindow/MainWindowSupport.h"

using namespace vt_mw;

namespace {

// The fixture gives each test its own temporary song folder, scripted message boxes and file
// dialogs, and a new shown main window. The members are declared in that order, so the scripted
// doubles and the folder are built before the window and outlive it.
class MainWindow : public ::testing::Test {
protected:
    // Init only does its work on the first call in the process. If the temporary folder could not
    // be made, the ASSERT ends SetUp before any window is built, so the test body never runs
    // against a missing song folder.
    void SetUp() override {
        Init();
        ASSERT_TRUE(songs.isValid());
        window = std::make_unique<TfrmRingMain>(Paths());
        window->show();
    }
    // The window is destroyed here, within the test's teardown, while the scripted doubles and the
    // song folder still exist for whatever the window does on closing.
    void TearDown() override { window.reset(); }

    // The song path is returned even when generation fails. EXPECT records the failure and lets
    // the test go on, so later steps see a missing file rather than an aborted test. For example,
    // codec {"-b:a","128k"} on a name ending .mp3 asks for a 128 kbit/s MP3.
    QString Song(const QString& name, double seconds, int rate = 44100, int channels = 2,
                 const QStringList& codec = {}) {
        const QString path = songs.filePath(name);
        EXPECT_TRUE(MakeSong(path, seconds, rate, channels, codec)) << path;
        return path;
    }
    // Opens through the open dialog and waits for the song's details.
    void Open(const QString& path) {
        // The open button takes its file name from the scripted dialog's queue, so the answer must
        // be queued before the click. With no answer queued, the dialog counts as cancelled.
        files.answers.push_back(path);
        window->btnOpenClick();
        // Waiting on either condition lets the helper return for songs that fail to open too. A
        // failed open would otherwise leave the wait to time out and fail the test.
        ASSERT_TRUE(
            WaitUntil([&] { return !window->NewSongPending || window->Player()->State == ZPS_OPEN_FAILED; }));
    }
    void WaitPlaying(double atLeastSeconds) {
        // Both conditions are needed: a paused player can report a position past the mark, and a
        // just-started player can be playing at position 0.
        ASSERT_TRUE(WaitUntil([&] {
            return window->Player()->State == ZPS_PLAYING && window->Player()->Position() >= atLeastSeconds;
        }));
    }
    void Pause() {
        // Pause is followed by a wait because the state change is reported asynchronously. The
        // marking and saving that follow in the tests expect a player that is no longer moving.
        window->Player()->Pause();
        ASSERT_TRUE(WaitUntil([&] { return window->Player()->State != ZPS_PLAYING; }));
    }
    // Marks the section through the spin edits' change handlers: the start goes to 0 first, so
    // the new points never swap on the way.
    void MarkWithEdits(int startMs, int endMs) {
        // The helper splits milliseconds into whole minutes and the rest. For example, 90500 ms
        // gives minute 1 and 30500 in the seconds box. SetValueQuietly fills the boxes; the values
        // take effect only when the following Min click handler runs.
        const auto set = [](TQelSpinEdit* min, TQelSpinEdit* sec, int ms) {
            min->SetValueQuietly(ms / 60000);
            sec->SetValueQuietly(ms % 60000);
        };
        set(window->edtCutStartMin, window->edtCutStartSec, 0);
        // For example, going from a 1000..3000 section to 5000..7000: setting the start to 5000
        // first would pass the old end of 3000. Setting it to 0, then the end to 7000, then the
        // start to 5000 keeps the start below the end at every step.
        window->btnCutStartMinClick();
        set(window->edtCutEndMin, window->edtCutEndSec, endMs);
        window->btnCutEndMinClick();
        set(window->edtCutStartMin, window->edtCutStartSec, startMs);
        window->btnCutStartMinClick();
    }
    // Drags a thumb of the section track bar with the mouse to about value.
    void DragThumb(int part, int value) {
        // The target x keeps the grab point's offset inside the thumb. If the thumb's own value
        // sits at pixel 100 and the grab was found at x 103, dragging to a value whose pixel is
        // 180 releases at x 183, so the thumb lands on that value rather than 3 pixels short.
        TQelSectionTrackBar* bar = window->tbSelectSection;
        const QRect thumb =
            part == TQelSectionTrackBar::kStartThumb ? bar->StartThumbRect() : bar->EndThumbRect();
        // A painted pixel of the thumb: the bar hit-tests thumbs by their pixels.
        QPoint from(-1, -1);
        // The scan goes row by row from the top and stops at the first pixel the bar reports as
        // this thumb. The outer condition ends the rows once the inner break has set a point.
        for (int y = thumb.top(); y <= thumb.bottom() && from.x() < 0; ++y)
            for (int x = thumb.left(); x <= thumb.right(); ++x)
                if (bar->HitTest(x, y) == part) {
                    from = QPoint(x, y);
                    break;
                }
        // In a void helper, a failed ASSERT returns from the helper only and marks the test
        // failed. The caller's following checks still run.
        ASSERT_GE(from.x(), 0);
        const QPoint to(
            bar->ValueToPixel(value) + from.x() -
                bar->ValueToPixel(part == TQelSectionTrackBar::kStartThumb ? bar->StartPos() : bar->EndPos()),
            from.y());
        // The pointer is moved to the grab point before the press, so the press arrives where the
        // pointer already is, as it would from a real mouse.
        QTest::mouseMove(bar, from);
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        QTest::mouseMove(bar, to);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    }
    // The driver is built before the click so its 5 ms timer already runs inside the modal loop
    // that btnSaveRingClick enters. The click returns only after that loop ends. The typed answer
    // is returned, not the written file, whose extension the window may replace.
    QString Save(const QString& answer) {
        files.answers.push_back(answer);
        ProgressDriver driver;
        window->btnSaveRingClick();
        // These fixture fields hold the results of the most recent Save only. A later Save
        // overwrites them, including when no progress window appears.
        progressWindows = driver.windowsSeen;
        success = driver.sawSuccess;
        return answer;
    }
    QStringList Messages() const {
        // The texts of every box shown since the fixture was built, or since a test cleared
        // boxes.shown, in the order they were shown.
        QStringList out;
        for (const auto& m : boxes.shown)
            out << m.text;
        return out;
    }

    QTemporaryDir songs;
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs files;
    std::unique_ptr<TfrmRingMain> window;
    int progressWindows = 0;
    bool success = false;
};

using WavInfo = vt_test::TWavInfo;
using vt_test::ReadWav;

// Runs ffprobe with errors-only logging. The default writer with nw=1:nk=1 prints just the value
// of the requested entry. The helper waits at most 20 s and returns the trimmed output, which is
// empty if ffprobe is missing, fails or times out.
QString Probe(const QString& path, const QString& entry) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), entry,
             QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// ---- start-up state ----------------------------------------------------------------------------

TEST_F(MainWindow, StartsWithNoSongAndPublishesItsWindow) {
    // Before any song, the page for not-added songs is shown and every song command below is
    // disabled.
    EXPECT_TRUE(window->tpNotAddedSong->isVisible());
    EXPECT_FALSE(window->tpAddedSong->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{window->btnPlayPause, window->btnPopSaveRingToMenu,
                                                      window->btnCutStart, window->btnCutEnd,
                                                      window->btnListenRing, window->btnSendToPhone})
        EXPECT_FALSE(w->isEnabled()) << w->objectName();
    EXPECT_EQ(window->lbRingInfo->Caption(), QStringLiteral(u"未截取"));
    EXPECT_EQ(window->lbFileName->Caption(), QStringLiteral(u"未读取"));
    // With no song the section thumbs sit at 150 and 850 on the bar's 0..1000 scale. In later
    // tests 1000 is the song's end.
    EXPECT_EQ(window->tbSelectSection->StartPos(), 150);
    EXPECT_EQ(window->tbSelectSection->EndPos(), 850);
    // Index 1 is the default channel choice. Index 0 gives a one-channel ring, as the MP3 and
    // wave-to-mono tests show.
    EXPECT_EQ(window->cbxChannel->currentIndex(), 1);
    // Spin edits refuse every change while there is no song.
    window->edtCutEndSec->UpClick();
    EXPECT_EQ(window->edtCutEndSec->Value(), 0);
    // The host and a second start find this window.
    TExeInterfaceBlock block{};
    // ReadExeInterface fills the shared block. The window handle recorded there must be this
    // window's, and that handle must still name a live window.
    ReadExeInterface(block);
    EXPECT_EQ(block.RingMakerWindow, window->WindowHandle());
    EXPECT_TRUE(platform::IsWindow(window->WindowHandle()));
    EXPECT_NE(SkinManager()->CurrentSkin(), nullptr);
    // Every command finds no song and says so.
    window->btnSaveRingClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(u"没有打开文件或者音频文件不能被识别！")});
}

// The program's own start order: the window paints first; the player, the ring maker and the side
// page's browser follow the first painted frame, the web frame's loading cover standing in meanwhile.
TEST(MainWindowStartOrder, ShownFirstThenTheRestAfterTheFirstPaint) {
    // This test builds its own windows with TStartOrder::ShowFirst instead of using the fixture,
    // because the fixture's window is already shown and started.
    Init();
    platform::ScriptedMessageBoxes boxes;
    bool told = false;
    auto window =
        std::make_unique<TfrmRingMain>(Paths(), nullptr, std::function<void()>{}, TStartOrder::ShowFirst);
    // The callback is set before show, so the notice of a finished start-up cannot arrive before
    // anyone listens.
    window->OnStartUpFinished = [&told] { told = true; };
    EXPECT_FALSE(window->StartUpFinished());
    EXPECT_EQ(window->Player(), nullptr);
    EXPECT_EQ(window->RingMaker(), nullptr);
    EXPECT_EQ(window->WebFrame->wb, nullptr) << "no web engine before the first frame";
    EXPECT_FALSE(window->WebFrame->plLoading->isHidden());
    // Everything a user can reach before then finds no song, and breaks nothing.
    window->btnSaveRingClick();
    window->btnPlayPauseClick();
    window->btnListenRingClick();
    window->tbSelectSection->SetStartPos(300);
    EXPECT_EQ(boxes.shown.size(), 1);

    window->show();
    // Showing the window lets it paint its first frame, and start-up finishes after that frame.
    // The wait uses WaitUntil's default limit.
    ASSERT_TRUE(WaitUntil([&] { return window->StartUpFinished(); }));
    EXPECT_TRUE(told);
    ASSERT_NE(window->Player(), nullptr);
    ASSERT_NE(window->RingMaker(), nullptr);
    ASSERT_NE(window->WebFrame->wb, nullptr);
    // Qt stacks sibling widgets in child-list order, later ones on top. A smaller index for the
    // browser than for the loading panel means the cover is drawn over the browser.
    const QObjectList& kids = window->WebFrame->children();
    EXPECT_LT(kids.indexOf(window->WebFrame->wb), kids.indexOf(window->WebFrame->plLoading))
        << "the browser comes up under the loading cover";
    // The first window is dropped so the second part starts from a window whose start-up has not
    // run.
    window.reset();

    // A song that arrives before the first paint (the host's command) finishes the start-up first.
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("early.wav"));
    ASSERT_TRUE(MakeSong(song, 1, 8000, 1));
    window =
        std::make_unique<TfrmRingMain>(Paths(), nullptr, std::function<void()>{}, TStartOrder::ShowFirst);
    const QByteArray path = song.toUtf8();
    // The command is one length byte followed by the UTF-8 path. For a 40-byte path it is 41 bytes
    // long, and that total is passed as the command size.
    QByteArray cmd;
    cmd.append(char(path.size())).append(path);
    window->HostOpenCommand(cmd.size(), cmd);
    // The host's command finishes start-up at once, without showing the window and without waiting
    // for a paint.
    EXPECT_TRUE(window->StartUpFinished());
    EXPECT_EQ(window->SongFile(), song);
    ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
    // The 8000 Hz rate can only come from early.wav, so it proves the player opened the song the
    // host sent.
    EXPECT_EQ(window->Player()->Format.SampleRate, 8000);
}

// ---- song details ----------------------------------------------------------------------------

TEST_F(MainWindow, OpenedSongShowsItsDetailsAndWholeSection) {
    // The ffmpeg arguments make a 128 kbit/s MP3, which the window then shows as the song's
    // bitrate and uses as the ring's default bitrate.
    Open(Song(QStringLiteral("a.mp3"), 5, 44100, 2, {QStringLiteral("-b:a"), QStringLiteral("128k")}));
    EXPECT_TRUE(window->tpAddedSong->isVisible());
    EXPECT_FALSE(window->tpNotAddedSong->isVisible());
    EXPECT_EQ(window->lbFileName->Caption(), QStringLiteral("a.mp3"));
    EXPECT_EQ(window->lbSongInfo->Caption(), QStringLiteral(u"00:05，双声道，44100Hz，"));
    EXPECT_EQ(window->lbSongBitrate->Caption(), QStringLiteral("128kbps"));
    EXPECT_FALSE(window->btnChangeAnother->isVisible());
    EXPECT_EQ(window->CutStart(), 0);
    // After opening, the section is the whole song: its end is the player's duration in
    // milliseconds, truncated to an integer.
    EXPECT_EQ(window->CutEnd(), static_cast<int>(window->Player()->Format.Duration * 1000));
    EXPECT_EQ(window->RingBitrate(), 128);
    EXPECT_TRUE(window->lbRingInfo->Caption().startsWith(QStringLiteral(u"时长 00:0")));
    EXPECT_EQ(window->lbRingSize->Caption(), QStringLiteral("%1KB").arg(window->EstimateRingSizeKB()));
    EXPECT_TRUE(window->btnPopSaveRingToMenu->isEnabled());
    EXPECT_TRUE(window->btnListenRing->isEnabled());
    // A 5 s song has no whole minute, so the start's minute box cannot step above 0.
    EXPECT_EQ(window->edtCutStartMin->MaxValue(), 0);
    EXPECT_EQ(window->Usage()->Actions().first().ActionId, 1001);
}

// ffmpeg's sine source has an amplitude of 1/8; six times that is 0.75.
TEST_F(MainWindow, OpenedSongsWaveformFillsTheTrackBarAndGoesWithTheNextSong) {
    Open(Song(QStringLiteral("w.wav"), 4, 44100, 1, {QStringLiteral("-af"), QStringLiteral("volume=6")}));
    TQelSectionTrackBar* bar = window->tbSelectSection;
    ASSERT_TRUE(bar->HasWaveColors());
    // The waveform is built after the open, so the test waits until every column of the bar's
    // width has been filled.
    ASSERT_TRUE(WaitUntil([&] { return bar->WaveWidth() > 0 && bar->WaveFilled() == bar->WaveWidth(); }));
    ASSERT_EQ(static_cast<int>(bar->Wave().size()), bar->WaveWidth());
    // Every 37th column is sampled. Since the tone is steady, each sampled column should span
    // about plus and minus 0.75.
    for (int i = 0; i < bar->WaveWidth(); i += 37) {
        EXPECT_NEAR(bar->Wave()[i].Max, 0.75, 0.01) << i;
        EXPECT_NEAR(bar->Wave()[i].Min, -0.75, 0.01) << i;
    }
    // The whole song is marked: its waveform is drawn in the selected colour above the track.
    QImage img(bar->size(), QImage::Format_ARGB32);
    // The bar is painted into a transparent image, so only pixels the bar draws itself take a
    // colour.
    img.fill(Qt::transparent);
    QPainter g(&img);
    bar->Paint(g);
    g.end();
    const QRect band = bar->WaveRect();
    // The chosen row is a quarter of the band height above its middle, inside the ±0.75 waveform.
    // For a 40-pixel band that is top + 20 - 10, row top + 10.
    const int row = band.top() + band.height() / 2 - band.height() / 4; // half way up to the peak
    EXPECT_EQ(img.pixel(band.left() + band.width() / 2 + 20, row), bar->WaveSelectedColor());

    // Laid out narrower (another skin): the finished waveform is drawn again at the new width.
    bar->resize(bar->width() - 100, bar->height());
    EXPECT_EQ(bar->WaveFilled(), bar->WaveWidth());
    ASSERT_EQ(static_cast<int>(bar->Wave().size()), bar->WaveWidth());
    EXPECT_NEAR(bar->Wave()[bar->WaveWidth() / 2].Max, 0.75, 0.01);

    // Opening a missing file clears the waveform at once. The check runs right after the click,
    // without waiting for the failed open to be reported.
    files.answers.push_back(songs.filePath(QStringLiteral("missing.wav")));
    window->btnOpenClick();
    EXPECT_EQ(bar->WaveFilled(), 0);
}

// 300 s of silence at 8 kHz with a click of a half at 121 s. The shipped bar's track is 446 pixels
// from x 14: the mouse at x 192 (value 400's pixel) drags the start thumb to 399, 119.7 s. The
// shipped skin's strip shows 116.7 .. 122.7 s in 472 columns of 6/472 s (101.69 frames): the click
// at frame 968000 is 338.3 columns in, column 338; the point is column 236. Gone on release; the
// window then draws as before the drag.
TEST_F(MainWindow, DraggedThumbShowsTheScannedSongAroundItsPointAndGoesOnRelease) {
    // 2,400,000 samples are 300 s at 8000 Hz. Sample 968000 is at 121 s, and 16384 is half of
    // 16-bit full scale, so its column should peak at 0.5.
    std::vector<int16_t> samples(2400000, 0);
    samples[968000] = 16384;
    const QString path = songs.filePath(QStringLiteral("clicks.wav"));
    ASSERT_TRUE(vt_test::WriteWav16(path, 1, 8000, samples));
    Open(path);
    Pause();
    // The suggestion button is enabled only once the song's scan is done. The magnifier's peaks
    // checked later come from that scan.
    ASSERT_TRUE(WaitUntil([&] { return window->btnSuggestSection->isEnabled(); })); // scanned
    TQelSectionTrackBar* bar = window->tbSelectSection;
    TQelMagnifier* mag = window->mgSelectSection;
    EXPECT_FALSE(mag->isVisible());
    ASSERT_TRUE(mag->SkinPlaced());
    // The magnifier's place comes from the shipped skin. The pixel arithmetic below assumes this
    // 474×60 rectangle at (13, 133).
    EXPECT_EQ(mag->geometry(), QRect(13, 133, 474, 60));

    QPoint from(-1, -1);
    const QRect thumb = bar->StartThumbRect();
    for (int y = thumb.top(); y <= thumb.bottom() && from.x() < 0; ++y)
        for (int x = thumb.left(); x <= thumb.right(); ++x)
            if (bar->HitTest(x, y) == TQelSectionTrackBar::kStartThumb) {
                from = QPoint(x, y);
                break;
            }
    ASSERT_GE(from.x(), 0);
    QTest::mouseMove(bar, from);
    // The window is grabbed before the press, so after the release the whole window can be
    // compared pixel for pixel with this picture.
    const QImage before = window->grab().toImage();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    EXPECT_TRUE(mag->isVisible());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from);
    EXPECT_FALSE(mag->isVisible());
    EXPECT_EQ(window->grab().toImage(), before);

    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    // These two assertions pin the layout the worked numbers in the header comment depend on:
    // value 400 at pixel 192, and the start landing on 399 when dragged there.
    ASSERT_EQ(bar->ValueToPixel(400), 192);
    QTest::mouseMove(bar, QPoint(192, from.y()));
    ASSERT_EQ(bar->StartPos(), 399);
    ASSERT_TRUE(mag->isVisible());
    EXPECT_NEAR(mag->PointSeconds(), 119.7, 1e-9);
    ASSERT_TRUE(mag->PeaksFinal());
    // The magnifier shows 472 columns. Silence gives exactly zero in every column except the
    // click's, so any other non-zero column fails at once.
    const std::vector<TWaveColumn>& c = mag->Columns();
    ASSERT_EQ(c.size(), 472u);
    EXPECT_NEAR(c[338].Max, 0.5, 1e-3);
    for (int x = 0; x < 472; ++x) {
        if (x != 338) {
            ASSERT_EQ(c[x].Max, 0.0f) << x;
        }
    }
    // On screen: the click reaches 14.5 of the band's 29 rows above its middle (window row 133 + 1
    // + 29 - 14); the point's mark runs through the band.
    const QImage shown = window->grab().toImage();
    // Column 338 is 12 rows above the band's middle, inside the click's reach of 14.5 rows, so it
    // shows the wave colour. At 17 rows above, the same column is background.
    EXPECT_EQ(shown.pixel(13 + 1 + 338, 133 + 1 + 29 - 12), mag->WaveColor());
    EXPECT_EQ(shown.pixel(13 + 1 + 338, 133 + 1 + 29 - 17), mag->BackColor());
    // Column 330 has no click, so even at the height the click reaches it stays background. Column
    // 236 is the point's mark, which runs the height of the band.
    EXPECT_EQ(shown.pixel(13 + 1 + 330, 133 + 1 + 29 - 12), mag->BackColor());
    EXPECT_EQ(shown.pixel(13 + 1 + 236, 133 + 10), mag->PointColor());

    // At the song's start the left half is before the song.
    QTest::mouseMove(bar, QPoint(bar->ValueToPixel(0) - 3, from.y()));
    EXPECT_EQ(bar->StartPos(), 0);
    // With the point at the song's start, column 100 lies in the strip's left half, before time 0,
    // and is drawn in the outside colour.
    EXPECT_EQ(window->grab().toImage().pixel(13 + 1 + 100, 133 + 10), mag->OutsideColor());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->ValueToPixel(0) - 3, from.y()));
    EXPECT_FALSE(mag->isVisible());
}

// A generated song of intro / verse / chorus / verse / chorus / bridge / chorus: the button marks
// 30 s (29 s for an M4R ring) from within a second of a chorus start, once the song is scanned.
TEST_F(MainWindow, SuggestedSectionStartsAtAChorus) {
    // A fixed seed makes the generated song and its chorus and note start times the same on every
    // run.
    const vt_audio_test::TSynthSong synth = vt_audio_test::SynthSong({.Seed = 5, .Rate = 22050});
    const QString path = songs.filePath(QStringLiteral("chorus.wav"));
    ASSERT_TRUE(vt_test::WriteWav16(path, 2, synth.Rate, synth.Samples));
    EXPECT_FALSE(window->btnSuggestSection->isEnabled());
    Open(path);
    ASSERT_TRUE(WaitUntil([&] { return window->btnSuggestSection->isEnabled(); }));
    // Returns the distance in seconds from a cut point, given in ms, to the closest chorus start.
    // For example, 31200 ms against choruses at 30.5 and 60 s gives 0.7.
    const auto nearest = [&](int ms) {
        double best = 1e9;
        for (double start : synth.ChorusStarts)
            best = std::min(best, std::abs(start - ms / 1000.0));
        return best;
    };
    // Index 0 and the M4R index, with the section lengths the suggestion must give for each: 30 s
    // and 29 s.
    for (const auto& [format, lengthMs] :
         {std::pair{0, 30000}, std::pair{TRingSection::kFormatM4rIndex, 29000}}) {
        window->cbxRingFormat->setCurrentIndex(format);
        // The format handler is called directly after each index change, here and in the other
        // tests, rather than relying on the combo box's signal to reach it.
        window->cbxFormatChange();
        window->btnSuggestSection->OnClick(window->btnSuggestSection);
        EXPECT_LE(nearest(window->CutStart()), 1.0) << window->CutStart();
        EXPECT_EQ(window->CutEnd() - window->CutStart(), lengthMs);
        EXPECT_EQ(window->edtCutStartSec->Value(), window->CutStart() % 60000);
        const double songMs = synth.Seconds * 1000;
        // The thumbs use a 0..1000 scale over the song. A cut at 30000 ms of a 120000 ms song
        // should put the start thumb within one unit of 250.
        EXPECT_NEAR(window->tbSelectSection->StartPos(), 1000 * window->CutStart() / songMs, 1.0);
        EXPECT_NEAR(window->tbSelectSection->EndPos(), 1000 * window->CutEnd() / songMs, 1.0);
        EXPECT_TRUE(window->btnListenRing->isEnabled());
    }
    // With 对齐节拍 checked both ends of the suggestion land on a note, or stay when none is near.
    const int startOff = window->CutStart(), endOff = window->CutEnd();
    QTest::mouseClick(window->cbSnapToBeat, Qt::LeftButton);
    ASSERT_TRUE(window->cbSnapToBeat->Checked());
    window->btnSuggestSection->OnClick(window->btnSuggestSection);
    // Unlike nearest, this returns the distance to the closest note start in milliseconds.
    const auto note = [&](int ms) {
        double best = 1e9;
        for (double start : synth.NoteStarts)
            best = std::min(best, std::abs(start * 1000 - ms));
        return best;
    };
    EXPECT_LE(note(window->CutStart()), 10) << window->CutStart();
    EXPECT_LE(std::abs(window->CutStart() - startOff), 300);
    // The end may stay where the unsnapped suggestion put it, which happens when no note is near
    // enough.
    EXPECT_TRUE(note(window->CutEnd()) <= 10 || window->CutEnd() == endOff) << window->CutEnd();
    EXPECT_LE(std::abs(window->CutEnd() - endOff), 300);
}

// With 对齐节拍 checked, a point set 50 to 250 ms after a note's start by the boxes, a thumb or the
// buttons while playing lands within 10 ms of that start. Unchecked, it stays where it is set.
TEST_F(MainWindow, SnapToBeatPutsPointsOnTheNotes) {
    struct Case {
        const char* name;
        vt_audio_test::TOnsetTrack track;
    };
    const Case cases[] = {
        {"clicks", vt_audio_test::ClickTrack(44100, 21, 0.6, 1.0, 0.01)},
        {"melody", vt_audio_test::Melody(44100, 5, 0.6, 1.0, false)},
    };
    // Types the time as seconds with three decimals and presses Return. For example, 2550 ms is
    // typed as "2.550".
    const auto type = [](TQelSpinEdit* box, int ms) {
        box->clear();
        QTest::keyClicks(box, QString::number(ms / 1000.0, 'f', 3));
        QTest::keyClick(box, Qt::Key_Return);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> stereo;
        // Each mono sample is written twice, once for each channel, so the stereo file carries the
        // same onsets.
        for (int16_t v : c.track.Samples)
            stereo.insert(stereo.end(), {v, v});
        const QString path = songs.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        ASSERT_TRUE(vt_test::WriteWav16(path, 2, c.track.Rate, stereo));
        Open(path);
        ASSERT_TRUE(WaitUntil([&] { return window->btnSuggestSection->isEnabled(); })); // scanned
        Pause();
        std::vector<int> notes;
        // Onset times in seconds become whole milliseconds. For example, 1.2004 s becomes 1200.
        for (double t : c.track.Onsets)
            notes.push_back(static_cast<int>(std::lround(t * 1000)));
        ASSERT_GE(notes.size(), 16u);
        const double songMs = window->Player()->Format.Duration * 1000;

        // Unchecked: exactly where typed.
        ASSERT_FALSE(window->cbSnapToBeat->Checked());
        // 150 ms after the second note, with snapping off, the start must equal the typed time
        // exactly.
        type(window->edtCutStartSec, notes[1] + 150);
        EXPECT_EQ(window->CutStart(), notes[1] + 150);
        QTest::mouseClick(window->cbSnapToBeat, Qt::LeftButton);
        ASSERT_TRUE(window->cbSnapToBeat->Checked());

        // The boxes: typed times.
        for (const auto& [i, after] : {std::pair{2, 50}, std::pair{4, 150}, std::pair{6, 250}}) {
            type(window->edtCutStartSec, notes[i] + after);
            // Each offset from 50 to 250 ms after a note must snap back to within 10 ms of that
            // note.
            EXPECT_NEAR(window->CutStart(), notes[i], 10) << "typed start, note " << i << " +" << after;
            EXPECT_EQ(window->edtCutStartSec->Value(), window->CutStart());
        }
        type(window->edtCutEndSec, notes[12] + 200);
        EXPECT_NEAR(window->CutEnd(), notes[12], 10) << "typed end";

        // The thumbs, dragged with the mouse.
        for (const auto& [part, i] : {std::pair{int(TQelSectionTrackBar::kStartThumb), 3},
                                      std::pair{int(TQelSectionTrackBar::kEndThumb), 10}}) {
            // The thumb value is the target time's share of the song on the 0..1000 scale. For
            // example, a note at 2400 ms in a 21000 ms song aims at 2550 × 1000 / 21000 = 121.4,
            // rounded to 121.
            DragThumb(part, static_cast<int>(std::lround((notes[i] + 150) * 1000 / songMs)));
            const bool start = part == TQelSectionTrackBar::kStartThumb;
            const int thumb = start ? window->tbSelectSection->StartPos() : window->tbSelectSection->EndPos();
            // The thumb's own time must lie 50 to 250 ms after the note. Otherwise the drag missed
            // the range the snapping is meant for, and the check that follows would prove nothing.
            const double set = songMs * thumb / 1000;
            ASSERT_GE(set - notes[i], 50) << "thumb " << thumb;
            ASSERT_LE(set - notes[i], 250) << "thumb " << thumb;
            EXPECT_NEAR(start ? window->CutStart() : window->CutEnd(), notes[i], 10) << "dragged, note " << i;
        }

        // The set-start and set-end buttons while the song plays.
        window->btnPlayPauseClick();
        for (const auto& [button, i] : {std::pair{window->btnCutStart, 5}, std::pair{window->btnCutEnd, 9}}) {
            // Seek takes a fraction of the song. For example, (2400 + 60) / 21000 is about 0.117,
            // 60 ms past a note at 2400 ms.
            window->Player()->Seek((notes[i] + 60) / songMs);
            double at = 0;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    at = window->Player()->Position() * 1000;
                    // The click waits until playback is 90 to 200 ms past the note. This leaves
                    // room for the delay before the click is handled while staying inside the 50
                    // to 250 ms range that must snap. The wait allows up to 10 s.
                    return window->Player()->State == ZPS_PLAYING && at >= notes[i] + 90 &&
                           at <= notes[i] + 200;
                },
                10000));
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_NEAR(button == window->btnCutStart ? window->CutStart() : window->CutEnd(), notes[i], 10)
                << button->objectName().toStdString() << " at " << at << " ms, note " << notes[i];
        }
        Pause();
        // Unchecked again for the next song.
        QTest::mouseClick(window->cbSnapToBeat, Qt::LeftButton);
        ASSERT_FALSE(window->cbSnapToBeat->Checked());
    }
}

TEST_F(MainWindow, LowSourceRateIsRedAndOffersAnotherSong) {
    // 8 kHz, 8-bit mono PCM is 64 kbit/s; the default quality then renders at 64.
    Open(Song(QStringLiteral("low.wav"), 3, 8000, 1, {QStringLiteral("-c:a"), QStringLiteral("pcm_u8")}));
    // 8000 Hz × 8 bits × one channel is 64000 bit/s, shown as 64.
    EXPECT_EQ(window->SourceBitrate(), 64);
    EXPECT_EQ(window->lbSongBitrate->FontColor(), 0xFFFF0000u);
    EXPECT_TRUE(window->btnChangeAnother->isVisible());
    // The ring's rate is held down to the source's 64 kbit/s even though the default quality is
    // chosen.
    EXPECT_EQ(window->RingBitrate(), 64);
}

TEST_F(MainWindow, SongThatFailsToOpenLeavesEveryCommandWithoutSong) {
    const QString bad = songs.filePath(QStringLiteral("bad.mp3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The junk file's digest is taken first, so the test can show that the failed open and the
    // refused commands never write to it.
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QByteArray before = Digest(bad);
    Open(bad);
    ASSERT_TRUE(
        WaitUntil([&] { return window->lbSongInfo->Caption() == QStringLiteral(u"打开文件失败！"); }));
    EXPECT_EQ(window->lbRingInfo->Caption(), QStringLiteral(u"未截取"));
    window->btnSaveRingClick();
    window->btnListenRingClick();
    window->btnCutStartMinClick();
    EXPECT_EQ(Messages().last(), QStringLiteral(u"没有打开文件或者音频文件不能被识别！"));
    // The commands tried without a song must leave the unreadable file exactly as it was.
    EXPECT_EQ(Digest(bad), before);
}

// ---- what a new user found ---------------------------------------------------------------------

TEST_F(MainWindow, CancellingTheOpenDialogChangesNothing) {
    Open(Song(QStringLiteral("tone.wav"), 4, 44100, 2));
    Pause();
    MarkWithEdits(1000, 3000);
    const QString info = window->lbRingInfo->Caption();
    window->btnOpenClick(); // no answer queued: the dialog is cancelled
    // Cancelling the dialog must keep the marked 1000..3000 section and its caption.
    EXPECT_EQ(window->CutStart(), 1000);
    EXPECT_EQ(window->CutEnd(), 3000);
    EXPECT_EQ(window->lbRingInfo->Caption(), info);
    // The section still saves, without "截取段错误".
    Save(songs.filePath(QStringLiteral("ring.wav")));
    EXPECT_TRUE(success) << Messages().join('|').toStdString();
    // Exactly one render, confirmed by the user pressing OK, shows that the kept section is still
    // good.
    EXPECT_EQ(progressWindows, 1);
}

TEST_F(MainWindow, SavingASongThatNoLongerDecodesSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> spoil;
        // The deleted and moved songs are refused before any save dialog. The junk-filled song
        // still exists, so its save dialog opens first.
        int dialogs; // save dialogs shown
    };
    const Case cases[] = {
        {"deleted", [](const QString& p) { QFile::remove(p); }, 0},
        {"moved", [](const QString& p) { QFile::rename(p, p + QStringLiteral(".moved")); }, 0},
        {"replaced by junk",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(4096, 'x'));
         },
         1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString song = Song(QStringLiteral("tone%1.wav").arg(n++), 3, 44100, 2);
        Open(song);
        Pause();
        c.spoil(song);
        boxes.shown.clear();
        // The request count is taken before Save, so only the dialogs this save opened are
        // counted.
        const int requests = static_cast<int>(files.requests.size());
        Save(songs.filePath(QStringLiteral("ring.mp3")));
        EXPECT_EQ(static_cast<int>(files.requests.size()) - requests, c.dialogs) << c.what;
        // When the save is refused before its dialog, the queued answer is never used. Clearing it
        // keeps it from being taken by the next case's dialog.
        files.answers.clear();
        ASSERT_EQ(boxes.shown.size(), 1) << c.what;
        EXPECT_TRUE(boxes.shown.last().text.contains(song)) << c.what;
        EXPECT_TRUE(boxes.shown.last().text.contains(QStringLiteral(u"无法读取"))) << c.what;
        EXPECT_EQ(progressWindows, 0) << c.what;
        // A refused save must leave no ring file behind, not even a partial one.
        EXPECT_FALSE(QFile::exists(songs.filePath(QStringLiteral("ring.mp3")))) << c.what;
    }
}

TEST_F(MainWindow, ASongOpenedJustAfterTheLastOneVanishedKeepsItsName) {
    const QString first = Song(QStringLiteral("first.wav"), 3, 44100, 2);
    Open(first);
    Pause();
    QFile::remove(first);
    // The player notices the loss on its own and says so; the notice waits while the user is busy
    // choosing the next song, and arrives only once that one is being opened.
    QThread::msleep(1500);
    const QString second = Song(QStringLiteral("second.wav"), 3, 44100, 2);
    Open(second);
    Pause();
    // Both the player and the window must name the second song, not the vanished first one.
    EXPECT_EQ(window->Player()->FileName, second);
    EXPECT_EQ(window->SongFile(), second);
    EXPECT_TRUE(window->tpAddedSong->isVisible());
    boxes.shown.clear();
    Save(songs.filePath(QStringLiteral("ring.mp3")));
    EXPECT_TRUE(success);
    // No box at all: the first song's loss must not surface while saving the second.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
}

namespace {
// The window as it is before the first song: nothing shown of the song, no command that needs one.
void ExpectNoSong(TfrmRingMain& w, const char* what) {
    EXPECT_TRUE(w.tpNotAddedSong->isVisible()) << what;
    EXPECT_FALSE(w.tpAddedSong->isVisible()) << what;
    // This helper checks the window's no-song look; the same captions are checked on a freshly
    // started window.
    EXPECT_EQ(w.lbFileName->Caption(), QStringLiteral(u"未读取")) << what;
    EXPECT_EQ(w.lbRingInfo->Caption(), QStringLiteral(u"未截取")) << what;
    EXPECT_TRUE(w.lbRingSize->Caption().isEmpty()) << what;
    EXPECT_TRUE(w.SongFile().isEmpty()) << what;
    EXPECT_TRUE(w.Player()->FileName.isEmpty()) << what;
    for (QWidget* b : std::initializer_list<QWidget*>{w.btnPlayPause, w.btnPopSaveRingToMenu, w.btnCutStart,
                                                      w.btnCutEnd, w.btnListenRing, w.btnSendToPhone})
        EXPECT_FALSE(b->isEnabled()) << what << " " << b->objectName().toStdString();
}
} // namespace

TEST_F(MainWindow, ASongDeletedAfterOpeningIsForgottenWithTheReason) {
    // Saving: the reason, then the window without the song.
    const QString saved = Song(QStringLiteral("saved.wav"), 3, 44100, 2);
    Open(saved);
    Pause();
    QFile::remove(saved);
    boxes.shown.clear();
    // Saving the deleted song is refused with one box naming the song and the reason, and the
    // window then forgets the song.
    Save(songs.filePath(QStringLiteral("ring.mp3")));
    files.answers.clear(); // refused before the save dialog
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.last().text.contains(saved));
    EXPECT_TRUE(boxes.shown.last().text.contains(QStringLiteral(u"无法读取")));
    ExpectNoSong(*window, "after saving");

    // Played to its end, then played again: the player opens it anew and cannot any more.
    const QString played = Song(QStringLiteral("played.wav"), 1, 44100, 2);
    Open(played);
    // A 1 s song reaches its end within the 10 s limit. Play/pause must stay enabled, so the song
    // can be started again from its end.
    ASSERT_TRUE(WaitUntil([&] { return window->Player()->State == ZPS_END; }, 10000));
    ASSERT_TRUE(window->btnPlayPause->isEnabled());
    QFile::remove(played);
    boxes.shown.clear();
    window->btnPlayPauseClick();
    // Playing from the end reopens the file. The failure comes back asynchronously, so the test
    // waits for the box.
    ASSERT_TRUE(WaitUntil([&] { return !boxes.shown.isEmpty(); }));
    EXPECT_TRUE(boxes.shown.last().text.contains(played));
    EXPECT_TRUE(boxes.shown.last().text.contains(QStringLiteral(u"无法读取")));
    EXPECT_EQ(boxes.shown.last().caption, QStringLiteral(u"提示"));
    ExpectNoSong(*window, "after playing");
    // Every command now says there is no song, as before the first one.
    boxes.shown.clear();
    // After the song is forgotten, saving gets the plain no-song message, as on a fresh window.
    window->btnSaveRingClick();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral(u"没有打开文件或者音频文件不能被识别！"));
    // And the next song opens as the first one did.
    Open(Song(QStringLiteral("next.wav"), 2, 44100, 2));
    // (The failed open's state stands until the player reports on this one.)
    ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
    EXPECT_TRUE(window->tpAddedSong->isVisible());
    // A 2 s song gives a whole-song section ending at 2000 ms.
    EXPECT_EQ(window->CutEnd(), 2000);
}

TEST_F(MainWindow, AClickAnywhereInTheCloseCellClosesTheWindow) {
    // Both shipped skin packages are tried, since each draws its own close button.
    for (const char* package : {"SkinRes.skn", "Skins/VornDark.zip"}) {
        SCOPED_TRACE(package);
        window->show();
        // The skin's index is looked up or added, and then selected, so the close button belongs
        // to that skin.
        const int index = window->FindOrAddSkin(ProgramFolder() + QString::fromLatin1(package));
        ASSERT_GE(index, 0);
        SkinManager()->SelectSkin(index, 0, false, false, 0);
        TQelSysClose* close = window->Skin->CloseButton();
        ASSERT_TRUE(close->isVisible());
        const QRect cell = close->geometry();
        // A cell at least 16 pixels wide leaves room for the inset points below.
        ASSERT_GE(cell.width(), 16);
        // Corners, the middle, and points between the cross's strokes: the click goes where the
        // window system sends it, as a user's would.
        const QPoint points[] = {
            cell.topLeft() + QPoint(1, 1),     cell.topRight() + QPoint(-1, 1),
            cell.bottomLeft() + QPoint(1, -1), cell.bottomRight() + QPoint(-1, -1),
            cell.center() + QPoint(0, -3),     QPoint(cell.left() + 3, cell.center().y())};
        for (const QPoint& p : points) {
            // Each click hides the window, so it is shown again and its exposure awaited before
            // the next point. Without exposure, the window system might not deliver the click.
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            // The click goes to the top-level window handle, so its routing to the close cell is
            // the window system's rather than the test's.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
            EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }, 2000)) << p.x() << "," << p.y();
        }
    }
}

TEST_F(MainWindow, EscapeNeverClosesTheMainWindow) {
    Open(Song(QStringLiteral("tone.wav"), 4, 44100, 2));
    Pause();
    // The window, a line edit and a combo box in turn get focus and an Escape key.
    for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(window->edtHeadFade),
                            static_cast<QWidget*>(window->cbxRingFormat)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        // Two event passes give a close that the key handler may have posted a chance to run
        // before visibility is checked.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(window->isVisible()) << target->objectName().toStdString();
    }
    // A drop-down of the window still closes on Escape.
    static_cast<QComboBox*>(window->cbxRingFormat)->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    QApplication::processEvents();
    // Escape closes the popup, but the main window stays visible.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, InfoLabelsAreLaidAgainAfterASkinOrTintChange) {
    // 8 kHz, 8-bit mono PCM is 64 kbit/s, shown red; the whole song of 150 s makes 1200 KB, also red.
    Open(Song(QStringLiteral("low.wav"), 150, 8000, 1, {QStringLiteral("-c:a"), QStringLiteral("pcm_u8")}));
    Pause();
    ASSERT_EQ(window->SourceBitrate(), 64);
    ASSERT_GT(window->EstimateRingSizeKB(), 1024);
    const auto laidOut = [&](const char* when) {
        // Each value label must start exactly where its caption label ends, because captions
        // change width with skin and font.
        EXPECT_EQ(window->lbSongBitrate->x(), window->lbSongInfo->x() + window->lbSongInfo->width()) << when;
        EXPECT_EQ(window->lbRingSize->x(), window->lbRingInfo->x() + window->lbRingInfo->width()) << when;
        EXPECT_EQ(window->lbRingSize->FontColor(), 0xFFFF0000u) << when;
        EXPECT_EQ(window->lbSongBitrate->FontColor(), 0xFFFF0000u) << when;
        EXPECT_TRUE(window->lbSizeWarnInfo->isVisible()) << when;
    };
    // The skin's messages, then what the window defers after them.
    const auto settle = [] {
        // Five event passes let the skin's messages and the work the window defers after them run
        // before layout is checked.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    laidOut("before");
    TSkinManager* skins = SkinManager();
    const int first = skins->SkinIndex();
    // The first skin is reselected with a tint, so the labels are checked after a tint alone.
    skins->SelectSkin(first, 0, false, true, 0x0060A040);
    settle();
    laidOut("after a tint");
    for (int i = 0; i < skins->SkinCount(); ++i) {
        // The starting skin is skipped here. It is selected again without a tint at the end,
        // leaving later tests on the skin they began with.
        if (i == first) continue;
        skins->SelectSkin(i, 0, false, false, 0);
        settle();
        laidOut("after another skin");
    }
    skins->SelectSkin(first, 0, false, false, 0);
    settle();
    laidOut("back");
}

// ---- making rings ------------------------------------------------------------------------------

TEST_F(MainWindow, WaveRingMarkedWithSpinEditsHoldsTheSectionSamples) {
    const QString song = Song(QStringLiteral("tone.wav"), 4, 44100, 2);
    Open(song);
    Pause();
    MarkWithEdits(1000, 3000);
    EXPECT_EQ(window->CutStart(), 1000);
    EXPECT_EQ(window->CutEnd(), 3000);
    // 1000 and 3000 ms of a 4000 ms song are 250 and 750 on the bar's 0..1000 scale.
    EXPECT_EQ(window->tbSelectSection->StartPos(), 250);
    EXPECT_EQ(window->tbSelectSection->EndPos(), 750);
    window->cbxRingFormat->setCurrentIndex(1);
    window->cbxFormatChange();
    // Wave at 44100 Hz, 16 bits, two channels is 1411.2 kbit/s, shown as 1411.
    EXPECT_EQ(window->RingBitrate(), 1411);
    const QString out = Save(songs.filePath(QStringLiteral("ring.mp3"))); // the typed extension is replaced
    const QString wav = songs.filePath(QStringLiteral("ring.wav"));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(success);
    // The typed .mp3 is not written, because the wave format's extension replaces it.
    EXPECT_FALSE(QFile::exists(out));
    const WavInfo ring = ReadWav(wav);
    ASSERT_EQ(ring.channels, 2);
    EXPECT_EQ(ring.rate, 44100);
    EXPECT_EQ(ring.bits, 16);
    const WavInfo source = ReadWav(song);
    // 2 s at 44100 Hz is 88200 frames of 4 bytes each (16-bit stereo). The ring may hold one frame
    // more.
    const qsizetype frames = 2 * 44100;
    ASSERT_GE(ring.data.size(), frames * 4);
    EXPECT_LE(ring.data.size(), (frames + 1) * 4);
    // The ring's first 2 s must be the song's bytes from frame 44100, the 1 s start, unchanged.
    EXPECT_EQ(ring.data.left(frames * 4), source.data.mid(44100 * 4, frames * 4));
    EXPECT_EQ(window->LastRingFile(), wav);
    // The save dialog offered the song's name in the default folder.
    EXPECT_EQ(files.requests.last().fileName, QStringLiteral("tone"));
    EXPECT_EQ(files.requests.last().filters.size(), 1);
}

TEST_F(MainWindow, LoopedRingEndsOnTheSampleBeforeItsStartAndTheFadesStandAside) {
    const QString song = Song(QStringLiteral("tone.wav"), 4, 44100, 2);
    Open(song);
    Pause();
    MarkWithEdits(1000, 3000);
    window->cbxRingFormat->setCurrentIndex(1);
    window->cbxFormatChange();
    QTest::mouseClick(window->cbHeadFade, Qt::LeftButton);
    ASSERT_TRUE(window->cbHeadFade->Checked());
    // The loop starts unchecked on a new window. Checking it must disable both fades and their
    // edits.
    EXPECT_FALSE(window->cbLoop->Checked()) << "off at start";
    QTest::mouseClick(window->cbLoop, Qt::LeftButton);
    ASSERT_TRUE(window->cbLoop->Checked());
    // The window says the fades are not applied now.
    for (QWidget* w : std::initializer_list<QWidget*>{window->cbHeadFade, window->edtHeadFade,
                                                      window->cbTailFade, window->edtTailFade}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(window->lbLoopNote->isVisible());
    EXPECT_EQ(window->lbLoopNote->Caption(), QStringLiteral(u"循环无缝时不淡入淡出"));
    // The check and its note fit the settings panel beside the other settings.
    for (QWidget* w : std::initializer_list<QWidget*>{window->cbLoop, window->lbLoopNote}) {
        // Each of the two widgets must lie inside the settings panel and overlap no other visible
        // direct child of it.
        EXPECT_TRUE(window->tpRingSaveConfig->rect().contains(w->geometry()))
            << w->objectName().toStdString();
        for (QWidget* other : window->tpRingSaveConfig->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == window->cbLoop || other == window->lbLoopNote || !other->isVisible()) continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << w->objectName().toStdString() << " covers " << other->objectName().toStdString();
        }
    }
    EXPECT_FALSE(window->lbLoopNote->geometry().intersects(window->cbLoop->geometry()));
    Save(songs.filePath(QStringLiteral("loop.wav")));
    ASSERT_TRUE(success);
    const WavInfo ring = ReadWav(songs.filePath(QStringLiteral("loop.wav")));
    const WavInfo source = ReadWav(song);
    // 2 s and the one extra frame every ring has; the last 500 ms cross-fade into the 500 ms before
    // the start, so the last frame is the song's frame just before the ring's first.
    const qsizetype frames = 2 * 44100 + 1, tail = 22050;
    ASSERT_EQ(ring.data.size(), frames * 4);
    // Everything before the tail is the song's bytes from 1 s on. The head fade checked earlier
    // was not applied.
    EXPECT_EQ(ring.data.left((frames - tail) * 4), source.data.mid(44100 * 4, (frames - tail) * 4))
        << "not faded in: the loop replaces the fades";
    // The last frame is the song's frame 44099, the one just before the ring's first frame at
    // 44100.
    EXPECT_EQ(ring.data.right(4), source.data.mid((44100 - 1) * 4, 4));
    // Halfway into the tail, at ring frame 77176, the bytes differ from the plain song at 44100 +
    // 77176, which shows the cross-fade.
    EXPECT_NE(ring.data.mid((frames - tail / 2) * 4, 4), source.data.mid((44100 + frames - tail / 2) * 4, 4));

    QTest::mouseClick(window->cbLoop, Qt::LeftButton);
    EXPECT_FALSE(window->cbLoop->Checked());
    // Unchecking the loop re-enables the fades, and the cached ring is dropped because the
    // settings changed.
    EXPECT_TRUE(window->cbHeadFade->isEnabled());
    EXPECT_TRUE(window->edtTailFade->isEnabled());
    EXPECT_FALSE(window->lbLoopNote->isVisible());
    EXPECT_TRUE(window->LastRingFile().isEmpty()) << "another setting, another ring";
}

TEST_F(MainWindow, Mp3RingMarkedWithThumbsHasTheChosenRateAndLength) {
    Open(Song(QStringLiteral("tone.wav"), 10, 44100, 2));
    Pause();
    // Drag the start thumb to 2 s and the end thumb to 6 s.
    TQelSectionTrackBar* bar = window->tbSelectSection;
    // The end thumb is dragged before the start thumb.
    DragThumb(TQelSectionTrackBar::kEndThumb, 600);
    DragThumb(TQelSectionTrackBar::kStartThumb, 200);
    // Thumb positions are whole pixels; times follow the thumbs exactly.
    EXPECT_NEAR(bar->StartPos(), 200, 3);
    EXPECT_NEAR(bar->EndPos(), 600, 3);
    // In a 10 s song, each unit of the 0..1000 scale is 10 ms, so a start thumb at 201 is 2010 ms.
    EXPECT_EQ(window->CutStart(), bar->StartPos() * 10);
    EXPECT_EQ(window->CutEnd(), bar->EndPos() * 10);
    EXPECT_EQ(window->edtCutStartSec->Value(), window->CutStart());
    EXPECT_EQ(window->edtCutEndSec->Value(), window->CutEnd());
    window->cbxRingQuality->setCurrentIndex(1); // "一般": 64 kbit/s
    window->cbxRingQualityChange();
    window->cbxChannel->setCurrentIndex(0);
    window->cbxChannelChange();
    // The name is typed without an extension. The written file is that name with .mp3 appended.
    const QString out = Save(songs.filePath(QStringLiteral("ring")));
    const QString mp3 = out + QStringLiteral(".mp3");
    ASSERT_TRUE(QFile::exists(mp3));
    EXPECT_EQ(Probe(mp3, QStringLiteral("stream=channels")), QStringLiteral("1"));
    // Quality index 1 gives 64000 bit/s, and channel index 0 gives one channel.
    EXPECT_EQ(Probe(mp3, QStringLiteral("stream=bit_rate")), QStringLiteral("64000"));
    EXPECT_NEAR(Probe(mp3, QStringLiteral("format=duration")).toDouble(),
                (window->CutEnd() - window->CutStart()) / 1000.0, 0.1);
}

TEST_F(MainWindow, M4rRingAtEvenLoudnessIsNamedAndKeptUnder30Seconds) {
    // The song's name in the "artist - title" form is later read back as the ring's artist and
    // title tags.
    Open(Song(QStringLiteral("Some Singer - Tone Song.wav"), 40));
    Pause();
    window->cbxRingFormat->setCurrentIndex(TRingSection::kFormatM4rIndex);
    window->cbxFormatChange();
    EXPECT_FALSE(window->cbxRingQuality->isVisible());
    // The whole 40 s song is marked: too long for an iPhone, said as a warning after the size (in
    // the size warning's place and colour) and at saving.
    EXPECT_TRUE(window->lbSizeWarnInfo->isVisible());
    EXPECT_EQ(window->lbSizeWarnInfo->Caption(), QStringLiteral(u"（iPhone 须短于30秒）"));
    EXPECT_FALSE(window->lbRingInfo->Caption().contains(QStringLiteral("iPhone")));
    EXPECT_GE(window->lbSizeWarnInfo->x(), window->lbRingSize->geometry().right());
    // The 40 s section is refused before any save dialog opens, with a message that mentions 30.
    files.requests.clear();
    window->btnSaveRingClick();
    EXPECT_TRUE(files.requests.isEmpty()) << "refused before the save dialog";
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(Messages().last().contains(QStringLiteral("30")));

    // A 20 s section clears the length warning.
    MarkWithEdits(5000, 25000);
    EXPECT_FALSE(window->lbSizeWarnInfo->isVisible());
    window->cbxAmplifyVolume->setCurrentIndex(5); // "标准响度"
    EXPECT_EQ(window->cbxAmplifyVolume->currentText(), QStringLiteral(u"标准响度"));
    const QString m4r = Save(songs.filePath(QStringLiteral("ring"))) + QStringLiteral(".m4r");
    ASSERT_TRUE(QFile::exists(m4r));
    EXPECT_EQ(Probe(m4r, QStringLiteral("stream=codec_name")), QStringLiteral("aac"));
    EXPECT_NEAR(Probe(m4r, QStringLiteral("format=duration")).toDouble(), 20.0, 0.01);
    EXPECT_EQ(Probe(m4r, QStringLiteral("format_tags=title")), QStringLiteral(u"Tone Song (铃声)"));
    EXPECT_EQ(Probe(m4r, QStringLiteral("format_tags=artist")), QStringLiteral("Some Singer"));
    QProcess meter;
    // ffmpeg's ebur128 filter measures the ring's loudness and writes its report to standard
    // error.
    meter.start(QStringLiteral("ffmpeg"),
                {"-hide_banner", "-nostats", "-i", m4r, "-af", "ebur128", "-f", "null", "-"});
    ASSERT_TRUE(meter.waitForFinished(30000));
    const QString report = QString::fromUtf8(meter.readAllStandardError());
    // The search starts at the last "Summary", so the integrated figure is read from the final
    // summary and not from the per-frame lines.
    const auto match = QRegularExpression(QStringLiteral(R"(I:\s+(-?[\d.]+) LUFS)"))
                           .match(report, report.lastIndexOf("Summary"));
    ASSERT_TRUE(match.hasMatch()) << report.toStdString();
    // Even loudness aims the ring at -14 LUFS, within 0.6.
    EXPECT_NEAR(match.captured(1).toDouble(), -14.0, 0.6);
    // The level the window shows after the size is the ring's, as ffmpeg measures it.
    const auto shown = QRegularExpression(QStringLiteral(u"^\\d+KB，(-?\\d+\\.\\d) LUFS$"))
                           .match(window->lbRingSize->Caption());
    ASSERT_TRUE(shown.hasMatch()) << window->lbRingSize->Caption().toStdString();
    EXPECT_NEAR(shown.captured(1).toDouble(), match.captured(1).toDouble(), 0.6);

    // OGG is offered too, and its file ends in .ogg.
    window->cbxRingFormat->setCurrentIndex(TRingSection::kFormatOggIndex);
    window->cbxFormatChange();
    // The same typed name with the OGG format gets the .ogg extension and a Vorbis stream.
    const QString ogg = Save(songs.filePath(QStringLiteral("ring"))) + QStringLiteral(".ogg");
    ASSERT_TRUE(QFile::exists(ogg));
    EXPECT_EQ(Probe(ogg, QStringLiteral("stream=codec_name")), QStringLiteral("vorbis"));
}

TEST_F(MainWindow, ButtonsWhilePlayingMarkThePlayPosition) {
    Open(Song(QStringLiteral("tone.wav"), 6, 44100, 2));
    WaitPlaying(0.5);
    // The start button takes the play position while the song plays, so the start is above 0.
    window->btnCutStartClick();
    const int start = window->CutStart();
    EXPECT_GT(start, 0);
    // The test waits at least half a second past the start before marking the end, so the section
    // is not empty.
    WaitPlaying(start / 1000.0 + 0.5);
    window->btnCutEndClick();
    Pause();
    EXPECT_GT(window->CutEnd(), start);
    // The minute and seconds boxes together must hold the marked point in milliseconds.
    EXPECT_EQ(window->edtCutStartMin->Value() * 60000 + window->edtCutStartSec->Value(), start);
    EXPECT_EQ(window->edtCutEndMin->Value() * 60000 + window->edtCutEndSec->Value(), window->CutEnd());
    // For example, an end at 2400 ms of a 6000 ms song puts the end thumb at round(400.0) = 400.
    EXPECT_EQ(window->tbSelectSection->EndPos(),
              qRound(1000.0 * window->CutEnd() / (window->Player()->Format.Duration * 1000)));
    Save(songs.filePath(QStringLiteral("played.mp3")));
    EXPECT_TRUE(success);
    EXPECT_NEAR(
        Probe(songs.filePath(QStringLiteral("played.mp3")), QStringLiteral("format=duration")).toDouble(),
        (window->CutEnd() - start) / 1000.0, 0.1);
}

TEST_F(MainWindow, AfterASaveThePlayTimeIsBackAtTheStartWithTheThumb) {
    Open(Song(QStringLiteral("tone.wav"), 6, 44100, 2));
    WaitPlaying(1.2);
    // The play time follows the player on the window's timer, which stops showing it at the pause:
    // it is waited for while the song plays.
    ASSERT_TRUE(WaitUntil([&] { return window->ldPlayTime->Time() >= 1; }));
    Pause();
    ASSERT_GE(window->ldPlayTime->Time(), 1);
    ASSERT_GT(window->tbSelectSection->Pos(), 0);
    Save(songs.filePath(QStringLiteral("ring.mp3")));
    ASSERT_TRUE(success);
    // A successful save puts both the play thumb and the play time back at 0.
    EXPECT_EQ(window->tbSelectSection->Pos(), 0);
    EXPECT_EQ(window->ldPlayTime->Time(), 0);
}

TEST_F(MainWindow, SecondSaveCopiesTheRenderedRing) {
    Open(Song(QStringLiteral("tone.wav"), 3, 44100, 2));
    Pause();
    Save(songs.filePath(QStringLiteral("first.mp3")));
    ASSERT_EQ(progressWindows, 1);
    Save(songs.filePath(QStringLiteral("second.mp3")));
    // The second save copies the cached ring: no progress window, and a file identical to the
    // first.
    EXPECT_EQ(progressWindows, 0);
    EXPECT_EQ(Digest(songs.filePath(QStringLiteral("second.mp3"))),
              Digest(songs.filePath(QStringLiteral("first.mp3"))));
    EXPECT_EQ(
        Messages().last(),
        QStringLiteral(u"保存成功，铃声输出的路径为%1。").arg(songs.filePath(QStringLiteral("second.mp3"))));
    // The copy was offered under the cached ring's name, in its folder.
    EXPECT_EQ(files.requests.last().fileName, QStringLiteral("first"));
    EXPECT_EQ(files.requests.last().initialFolder, songs.path());
    // A changed fade renders again.
    window->edtHeadFade->setText(QStringLiteral("1000"));
    Save(songs.filePath(QStringLiteral("third.mp3")));
    EXPECT_EQ(progressWindows, 1);
}

TEST_F(MainWindow, CachedRingThatCannotBeCopiedIsReportedAndNothingIsLeft) {
    Open(Song(QStringLiteral("tone.wav"), 2, 44100, 2));
    Pause();
    Save(songs.filePath(QStringLiteral("first.mp3")));
    // The folder "gone" does not exist, so copying the cached ring there fails.
    const QString target = songs.filePath(QStringLiteral("gone/second.mp3"));
    boxes.shown.clear();
    Save(target);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains(target));
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral(u"原因")));
    // The failed copy keeps the cached ring as the last ring, and no folder is created for the
    // target.
    EXPECT_EQ(window->LastRingFile(), songs.filePath(QStringLiteral("first.mp3")));
    EXPECT_FALSE(QDir(songs.filePath(QStringLiteral("gone"))).exists());
}

TEST_F(MainWindow, TheSongsOwnFileIsRefusedUnderAnyNameThatLeadsToIt) {
    const QString song = Song(QStringLiteral("Tone.mp3"), 2, 44100, 2);
    Open(song);
    Pause();
    const QByteArray before = Digest(song);
    const QString question =
        QStringLiteral(u"铃声源文件正在编辑使用中，无法替换！\r\n如需保存铃声，请重新选择保存路径和文件名。");
    // The song itself, a symbolic link and a hard link to it: the same file, refused each time.
    const QString symlink = songs.filePath(QStringLiteral("link.mp3"));
    const QString hardlink = songs.filePath(QStringLiteral("hard.mp3"));
    ASSERT_TRUE(QFile::link(song, symlink));
    // POSIX link makes the hard link and returns 0 on success.
    ASSERT_EQ(::link(QFile::encodeName(song).constData(), QFile::encodeName(hardlink).constData()), 0);
    for (const QString& name : {song, symlink, hardlink}) {
        SCOPED_TRACE(name.toStdString());
        boxes.shown.clear();
        files.requests.clear();
        // One No answer is queued for the box, and the scripted dialog returns the name under
        // test.
        boxes.answers = {platform::MsgResult::No};
        files.answers = {name};
        window->btnSaveRingClick();
        EXPECT_EQ(Messages(), QStringList{question});
        // One dialog and one box: the refusal comes after the name is chosen, and the song's bytes
        // stay unchanged.
        EXPECT_EQ(files.requests.size(), 1);
        EXPECT_EQ(Digest(song), before);
        EXPECT_TRUE(window->LastRingFile().isEmpty());
    }
    // On this case-sensitive disk another letter case names another file: the ring is saved there,
    // without the question, and the song stays as it was.
    boxes.shown.clear();
    // The upper-case name is a different file on this disk. The ring's own extension replaces the
    // typed .MP3, giving TONE.mp3.
    Save(songs.filePath(QStringLiteral("TONE.MP3")));
    EXPECT_TRUE(success);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
    EXPECT_TRUE(QFileInfo(songs.filePath(QStringLiteral("TONE.mp3"))).isFile()); // the ring's own extension
    EXPECT_EQ(Digest(song), before);
}

TEST_F(MainWindow, ExistingNameIsReplacedOnlyWhenTheUserAgrees) {
    Open(Song(QStringLiteral("tone.wav"), 2, 44100, 2));
    Pause();
    const QString taken = songs.filePath(QStringLiteral("taken.mp3"));
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    boxes.answers = {platform::MsgResult::No};
    // The first dialog returns the taken name and the box answers No. The second, empty answer
    // cancels the dialog that follows, so nothing is rendered.
    files.answers = {taken, QString()};
    ProgressDriver driver;
    window->btnSaveRingClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(u"%1已存在。要替换它吗？").arg(taken)});
    EXPECT_EQ(driver.windowsSeen, 0);
    Save(taken); // the default answer is Yes
    // The replaced file is larger than the 3 bytes of "old", so the ring was written over it.
    EXPECT_GT(QFileInfo(taken).size(), 3);
}

TEST_F(MainWindow, SaveIntoAVanishedFolderFailsPlainly) {
    Open(Song(QStringLiteral("tone.wav"), 2, 44100, 2));
    Pause();
    // The folders do not exist. The save fails with the plain message, before any render window
    // and without a last ring.
    Save(songs.filePath(QStringLiteral("no/such/folder/ring.mp3")));
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_TRUE(boxes.shown.last().text.startsWith(QStringLiteral(u"保存铃声失败，请重新制作！")));
    EXPECT_TRUE(window->LastRingFile().isEmpty());
    EXPECT_EQ(progressWindows, 0);
}

TEST_F(MainWindow, CancelledRenderLeavesNoFileAndNoSuccess) {
    // A 120 s song keeps the render busy long enough for the driver to press Cancel on its first
    // tick.
    Open(Song(QStringLiteral("long.wav"), 120, 44100, 2));
    Pause();
    files.answers.push_back(songs.filePath(QStringLiteral("cancelled.mp3")));
    ProgressDriver driver(true);
    window->btnSaveRingClick();
    EXPECT_EQ(driver.windowsSeen, 1);
    EXPECT_FALSE(driver.sawSuccess);
    // The ring maker may still be busy after the window closes, so the test waits before checking
    // the file and the callbacks.
    ASSERT_TRUE(WaitUntil([&] { return !window->RingMaker()->Busy(); }));
    EXPECT_FALSE(QFile::exists(songs.filePath(QStringLiteral("cancelled.mp3"))));
    // After the cancel, the ring maker's done and progress callbacks are both empty.
    EXPECT_FALSE(window->RingMaker()->OnDone);
    EXPECT_FALSE(window->RingMaker()->OnProgress);
}

TEST_F(MainWindow, DesktopShortcutIsMadeOncePerRun) {
    // The shortcut is removed first, so only this run's first save can create it.
    const QString shortcut = window->DesktopShortcutPath();
    QFile::remove(shortcut);
    Open(Song(QStringLiteral("tone.wav"), 2, 44100, 2));
    Pause();
    Save(songs.filePath(QStringLiteral("a.mp3")));
    ASSERT_TRUE(QFile::exists(shortcut));
    QFile f(shortcut);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray entry = f.readAll();
    EXPECT_TRUE(entry.contains("Name=VornTone"));
    // The entry must name the program's path in quotes and the icon copied into the program
    // folder, and that icon must load as an image.
    EXPECT_TRUE(entry.contains("Exec=\"" + Paths().ExecutablePath.toUtf8() + "\""));
    EXPECT_TRUE(entry.contains("\nIcon=" + ProgramFolder().toUtf8() + "vorntone.png\n")) << entry.constData();
    EXPECT_FALSE(QImage(ProgramFolder() + QStringLiteral("vorntone.png")).isNull());
    f.close();
    QFile::remove(shortcut);
    // A changed tail fade makes the second save render a new ring rather than copy. Even so, it
    // must not make the shortcut again.
    window->edtTailFade->setText(QStringLiteral("300"));
    Save(songs.filePath(QStringLiteral("b.mp3")));
    EXPECT_FALSE(QFile::exists(shortcut));
}

TEST_F(MainWindow, DesktopFolderIsCreatedWhenMissingOrTheUserIsTold) {
    // The desktop folder the session names, missing: it is made, and the entry lands in it.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME and the config folder point into a temporary home, so the user-dirs file written below
    // decides the desktop folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QDir(home.path()).mkpath(QStringLiteral(".config"));
    QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    TRingMainPaths paths = Paths();
    // With no desktop folder given, the save flow takes it from the session's user-dirs file and
    // creates it if it is missing.
    paths.DesktopFolder.clear();
    TRingSaveFlow flow(nullptr, paths);
    EXPECT_EQ(flow.DesktopShortcutPath(), home.filePath(QStringLiteral("Schreibtisch/VornTone.desktop")));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Schreibtisch"))).isDir());

    // A desktop that cannot be made (a file in its way): the user hears of it.
    QFile blocker(home.filePath(QStringLiteral("Blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Blocked/Desktop\"\n");
    dirs.close();
    TRingMainPaths noDesktop = Paths();
    noDesktop.DesktopFolder = home.filePath(QStringLiteral("Blocked/Desktop"));
    // A new window with the blocked desktop folder replaces the fixture's window, which is
    // destroyed.
    window = std::make_unique<TfrmRingMain>(noDesktop);
    window->show();
    Open(Song(QStringLiteral("tone2.wav"), 2, 44100, 2));
    Pause();
    boxes.shown.clear();
    Save(songs.filePath(QStringLiteral("a.mp3")));
    // The ring is still saved. Only the shortcut fails, and a box says so.
    EXPECT_TRUE(success);
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_TRUE(boxes.shown.last().text.startsWith(QStringLiteral(u"无法在桌面创建快捷方式")))
        << boxes.shown.last().text.toStdString();
    qputenv("HOME", oldHome);
    qunsetenv("XDG_CONFIG_HOME");
}

// ---- the void section and the spin edits --------------------------------------------------------

namespace {
// Pixels of the track bar drawn in the colour of its marked stretch (the selected track picture).
int MarkedPixels(TQelSectionTrackBar* bar) {
    // Returns -1 when the bar has no selected-track picture, so a missing picture cannot pass a
    // count of 0.
    const QImage& selected = bar->SelectedImage();
    if (selected.isNull()) return -1;
    // The marked colour is sampled a quarter of the way across the picture, at mid-height. Alpha
    // is forced opaque here and in the comparison, so transparency differences do not count.
    const QRgb marked = selected.pixel(selected.width() / 4, selected.height() / 2) | 0xFF000000u;
    const QImage shot = bar->grab().toImage();
    const QRect track = bar->TrackRect();
    int n = 0;
    for (int y = track.top(); y <= track.bottom(); ++y)
        for (int x = track.left(); x <= track.right(); ++x) {
            // The thumbs are drawn over the track in colours of their own.
            const QPoint p(x, y);
            if (bar->StartThumbRect().contains(p) || bar->EndThumbRect().contains(p) ||
                bar->PlayThumbRect().contains(p))
                continue;
            // Each track pixel whose opaque colour equals the marked colour adds one to the count.
            n += (shot.pixel(x, y) | 0xFF000000u) == marked;
        }
    return n;
}
} // namespace

TEST_F(MainWindow, EndBeforeStartVoidsTheSectionUntilTheStartIsSetAgain) {
    Open(Song(QStringLiteral("tone.wav"), 8, 44100, 2));
    Pause();
    MarkWithEdits(5000, 7000);
    EXPECT_GT(MarkedPixels(window->tbSelectSection), 0);
    // Seek takes a fraction of the song: 0.25 of 8 s is 2 s, before the 5 s start, so setting the
    // end there voids the section.
    window->Player()->Seek(0.25); // 2 s
    window->btnCutEndClick();
    EXPECT_EQ(window->CutStart(), -1);
    // No section: no stretch of the track looks marked.
    EXPECT_EQ(MarkedPixels(window->tbSelectSection), 0);
    EXPECT_EQ(window->lbRingInfo->Caption(), QStringLiteral(u"未截取"));
    // The voided start shows as "00.0" in the seconds box, while CutStart reports -1.
    EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("00.0"));
    EXPECT_FALSE(window->btnPopSaveRingToMenu->isEnabled());
    EXPECT_FALSE(window->btnListenRing->isEnabled());
    EXPECT_FALSE(window->btnSendToPhone->isEnabled());
    // A new end does not bring the section back ...
    window->edtCutEndSec->UpClick();
    EXPECT_EQ(window->CutStart(), -1);
    EXPECT_FALSE(window->btnPopSaveRingToMenu->isEnabled());
    EXPECT_EQ(MarkedPixels(window->tbSelectSection), 0);
    // ... a new start does.
    window->edtCutStartSec->UpClick();
    // One up step on the start's seconds box moves the start from 0 to 100 ms and brings the
    // section back.
    EXPECT_EQ(window->CutStart(), 100);
    EXPECT_TRUE(window->btnPopSaveRingToMenu->isEnabled());
    EXPECT_GT(MarkedPixels(window->tbSelectSection), 0);
}

TEST_F(MainWindow, StartAfterTheEndCollapsesTheSection) {
    Open(Song(QStringLiteral("tone.wav"), 8, 44100, 2));
    Pause();
    MarkWithEdits(1000, 3000);
    // Seeking to 0.5 of 8 s is 4 s, past the 3 s end, so the start jumps to the end and the
    // section has no length.
    window->Player()->Seek(0.5); // 4 s
    window->btnCutStartClick();
    EXPECT_EQ(window->CutStart(), window->CutEnd());
    EXPECT_EQ(window->lbRingInfo->Caption(), QStringLiteral(u"时长 00:00，大小"));
    EXPECT_FALSE(window->btnPopSaveRingToMenu->isEnabled());
    EXPECT_EQ(window->tbSelectSection->StartPos(), window->tbSelectSection->EndPos());
}

TEST_F(MainWindow, TypedTimesMoveThePointsLikeTheArrows) {
    Open(Song(QStringLiteral("long.wav"), 210, 8000, 1));
    Pause();
    const auto type = [](TQelSpinEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // With a 210 s song the default end is 210000 ms, so the ring is 210 - 38.7 = 171.3 s, shown
    // as 02:51.
    type(window->edtCutStartSec, QStringLiteral("38.7"));
    EXPECT_EQ(window->CutStart(), 38700);
    EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("38.7"));
    // 38.7 / 210 × 1000 = 184.3, so the thumb sits at 184.
    EXPECT_EQ(window->tbSelectSection->StartPos(), 184);                          // 38.7 / 210 of 1000
    EXPECT_TRUE(window->lbRingInfo->Caption().contains(QStringLiteral("02:51"))); // 171.3 s
    // Text with a colon, letters, nothing or two points is rejected. The box goes back to "38.7"
    // and the start does not move.
    for (const char* bad : {"1:5", "abc", "", "1.2.3"}) {
        type(window->edtCutStartSec, QString::fromUtf8(bad));
        EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("38.7")) << bad;
        EXPECT_EQ(window->CutStart(), 38700) << bad;
    }
    // Minute 1 with the 38.7 s already in the box gives 60000 + 38700 = 98700.
    type(window->edtCutStartMin, QStringLiteral("1"));
    EXPECT_EQ(window->CutStart(), 98700);
    EXPECT_EQ(window->edtCutStartMin->text(), QStringLiteral("01"));
    // The end's minute is 3 (03:30), so typing 10 s gives 190000.
    type(window->edtCutEndSec, QStringLiteral("10"));
    EXPECT_EQ(window->CutEnd(), 190000);
    // Past the song the end goes to the song's end.
    type(window->edtCutEndSec, QStringLiteral("45"));
    EXPECT_EQ(window->CutEnd(), 210000);
    EXPECT_EQ(window->edtCutEndMin->text(), QStringLiteral("03"));
    EXPECT_EQ(window->edtCutEndSec->text(), QStringLiteral("30.0"));
    EXPECT_EQ(window->tbSelectSection->EndPos(), 1000);
}

TEST_F(MainWindow, TypedSecondsOfAMinuteOrMoreCarryIntoTheMinutes) {
    Open(Song(QStringLiteral("long.wav"), 210, 8000, 1));
    Pause();
    const auto type = [](TQelSpinEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    type(window->edtCutEndMin, QStringLiteral("1"));
    type(window->edtCutEndSec, QStringLiteral("45.5"));
    ASSERT_EQ(window->CutEnd(), 105500);
    // 1:45.5 and 75 s typed: 1 min + 75 s = 2:15.0, never a silent 2:00.0.
    type(window->edtCutEndSec, QStringLiteral("75"));
    EXPECT_EQ(window->CutEnd(), 135000);
    EXPECT_EQ(window->edtCutEndMin->text(), QStringLiteral("02"));
    EXPECT_EQ(window->edtCutEndSec->text(), QStringLiteral("15.0"));
    // 135 / 210 × 1000 = 642.9, so the thumb is at 643.
    EXPECT_EQ(window->tbSelectSection->EndPos(), 643); // 135 / 210 of 1000
    // The start from 0:00: 125.3 s is 2:05.3.
    type(window->edtCutStartSec, QStringLiteral("125.3"));
    EXPECT_EQ(window->CutStart(), 125300);
    EXPECT_EQ(window->edtCutStartMin->text(), QStringLiteral("02"));
    EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("05.3"));
    // The ring is 135 - 125.3 = 9.7 s, and the caption shows whole seconds, 00:09.
    EXPECT_TRUE(window->lbRingInfo->Caption().contains(QStringLiteral("00:09")))
        << window->lbRingInfo->Caption().toStdString();
    // Carried past the song, the point goes to the song's end.
    type(window->edtCutEndSec, QStringLiteral("100"));
    EXPECT_EQ(window->CutEnd(), 210000);
    EXPECT_EQ(window->edtCutEndMin->text(), QStringLiteral("03"));
    EXPECT_EQ(window->edtCutEndSec->text(), QStringLiteral("30.0"));
}

TEST_F(MainWindow, SpinEditsOfASongOfThreeAndAHalfMinutes) {
    Open(Song(QStringLiteral("long.wav"), 210, 8000, 1));
    Pause();
    // A 210 s song has three whole minutes, so the end's minute box tops out at 3.
    EXPECT_EQ(window->edtCutEndMin->MaxValue(), 3);
    EXPECT_EQ(window->edtCutEndSec->text(), QStringLiteral("30.0"));
    // At the end the next step is refused and the end stays at 03 / 30.0.
    window->edtCutEndSec->UpClick();
    EXPECT_EQ(window->edtCutEndMin->text(), QStringLiteral("03"));
    EXPECT_EQ(window->edtCutEndSec->text(), QStringLiteral("30.0"));
    EXPECT_EQ(window->CutEnd(), 210000);
    // Stepping down from 00.0 at minute 0 stays at 00.0; at minute 2 it borrows a minute.
    window->edtCutStartSec->DownClick();
    EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("00.0"));
    EXPECT_EQ(window->CutStart(), 0);
    // Two minute steps take the start to 2:00.0. One seconds step down borrows a minute: 1:59.9 is
    // 119900 ms.
    window->edtCutStartMin->UpClick();
    window->edtCutStartMin->UpClick();
    window->edtCutStartSec->DownClick();
    EXPECT_EQ(window->edtCutStartMin->text(), QStringLiteral("01"));
    EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("59.9"));
    EXPECT_EQ(window->CutStart(), 119900);
    // Stepping up from 59.9 carries into the minute.
    window->edtCutStartSec->UpClick();
    EXPECT_EQ(window->edtCutStartMin->text(), QStringLiteral("02"));
    EXPECT_EQ(window->edtCutStartSec->text(), QStringLiteral("00.0"));
    EXPECT_EQ(window->CutStart(), 120000);
    // Moving the start past the end swaps them; the thumbs follow.
    MarkWithEdits(60000, 90000);
    window->edtCutStartMin->SetValueQuietly(1);
    // The minute is set quietly to 1, and SetValue fires the change: 1:50 is past the 1:30 end, so
    // the points swap into 90000..110000.
    window->edtCutStartSec->SetValue(50000); // 1:50 > 1:30
    EXPECT_EQ(window->CutStart(), 90000);
    EXPECT_EQ(window->CutEnd(), 110000);
    // 1000 × 90000 / 210000 = 428.6, which rounds to 429. The end at 110000 is 523.8, which rounds
    // to 524.
    EXPECT_EQ(window->tbSelectSection->StartPos(), qRound(1000 * 90000 / 210000.0));
    EXPECT_EQ(window->tbSelectSection->EndPos(), qRound(1000 * 110000 / 210000.0));
}

TEST_F(MainWindow, MinuteStepBeyondAShortSongPutsThePointAtItsEnd) {
    Open(Song(QStringLiteral("short.wav"), 20, 8000, 1));
    Pause();
    EXPECT_EQ(window->edtCutStartMin->MaxValue(), 0);
    // A minute step on a 20 s song cannot add a minute, so the start goes to the song's end, 20000
    // ms.
    window->edtCutStartMin->UpClick();
    EXPECT_EQ(window->edtCutStartMin->Value(), 0);
    EXPECT_EQ(window->edtCutStartSec->Value(), 20000);
    EXPECT_EQ(window->CutStart(), 20000);
}

TEST_F(MainWindow, SizeWarningAbove1024KB) {
    Open(Song(QStringLiteral("long.wav"), 70, 8000, 1));
    Pause();
    window->cbxRingQuality->setCurrentIndex(2); // 128 kbit/s
    window->cbxRingQualityChange();
    struct Case {
        int lengthMs;
        int kb;
        bool warn;
    };
    // At 128 kbit/s, 65536 ms is 65536 × 16 = 1048576 bytes, exactly 1024 KB, with no warning.
    // 65600 ms is 1049600 bytes, 1025 KB, which is red and warned.
    for (const Case c : {Case{65536, 1024, false}, Case{65600, 1025, true}}) {
        MarkWithEdits(0, c.lengthMs);
        EXPECT_EQ(window->EstimateRingSizeKB(), c.kb);
        EXPECT_EQ(window->lbRingSize->Caption(), QStringLiteral("%1KB").arg(c.kb));
        EXPECT_EQ(window->lbSizeWarnInfo->isVisible(), c.warn);
        EXPECT_EQ(window->lbRingSize->FontColor() == 0xFFFF0000u, c.warn);
    }
}

TEST_F(MainWindow, TheSizeLineMatchesTheRingsWrittenAndBoundsTheVariableOnes) {
    // Dense band music (the player library renders MIDI): where variable-rate encoders spend most.
    const QString band = songs.filePath(QStringLiteral("band.mid"));
    // A Python script writes the MIDI song, which the player library renders. A non-zero exit
    // fails the test before anything is opened.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral(VT_SOURCE_DIR "/tests/support/band_midi.py"), band}),
              0);
    Open(band);
    Pause();
    ASSERT_GT(window->Player()->Format.Duration, 60);
    struct Case {
        int format, quality, channel, seconds;
    };
    const Case cases[] = {
        {TRingSection::kFormatMp3Index, 1, 0, 5},  {TRingSection::kFormatMp3Index, 1, 1, 29},
        {TRingSection::kFormatMp3Index, 3, 0, 29}, {TRingSection::kFormatMp3Index, 2, 1, 5},
        {TRingSection::kFormatWaveIndex, 0, 0, 5}, {TRingSection::kFormatWaveIndex, 0, 1, 29},
        {TRingSection::kFormatM4rIndex, 0, 0, 5},  {TRingSection::kFormatM4rIndex, 0, 1, 29},
        {TRingSection::kFormatOggIndex, 0, 0, 5},  {TRingSection::kFormatOggIndex, 0, 0, 29},
        {TRingSection::kFormatOggIndex, 0, 1, 5},  {TRingSection::kFormatOggIndex, 0, 1, 29},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("format %1 quality %2 channel %3, %4 s")
                         .arg(c.format)
                         .arg(c.quality)
                         .arg(c.channel)
                         .arg(c.seconds)
                         .toStdString());
        window->cbxRingFormat->setCurrentIndex(c.format);
        window->cbxFormatChange();
        if (c.format == TRingSection::kFormatMp3Index) {
            window->cbxRingQuality->setCurrentIndex(c.quality);
            window->cbxRingQualityChange();
        }
        window->cbxChannel->setCurrentIndex(c.channel);
        window->cbxChannelChange();
        MarkWithEdits(5000, 5000 + c.seconds * 1000);
        const QString caption = window->lbRingSize->Caption();
        ASSERT_TRUE(caption.endsWith(QStringLiteral("KB"))) << caption.toStdString();
        // The caption drops its "KB" and is multiplied by 1024. For example, "512KB" is 524288
        // bytes.
        const qint64 shown = caption.chopped(2).toLongLong() * 1024;
        QString name = songs.filePath(QStringLiteral("ring%1").arg(n++));
        Save(name);
        ASSERT_TRUE(success);
        const QStringList written =
            QDir(songs.path()).entryList({QFileInfo(name).fileName() + QStringLiteral(".*")});
        ASSERT_EQ(written.size(), 1);
        const qint64 actual = QFileInfo(songs.filePath(written.first())).size();
        if (c.format == TRingSection::kFormatMp3Index || c.format == TRingSection::kFormatWaveIndex) {
            // Constant rates: the stream as estimated, and a few frames and tags beyond it.
            EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(actual), 3 * 1024) << actual;
        } else {
            // Variable or padded: never more than shown, and not far below it on dense music.
            EXPECT_GE(shown, actual);
            EXPECT_LE(static_cast<double>(shown), actual * 1.25) << actual;
        }
    }
}

TEST_F(MainWindow, WaveToMonoHalvesTheEstimate) {
    Open(Song(QStringLiteral("tone.wav"), 10, 44100, 2));
    Pause();
    window->cbxRingFormat->setCurrentIndex(1);
    window->cbxFormatChange();
    const int stereo = window->EstimateRingSizeKB();
    window->cbxChannel->setCurrentIndex(0);
    window->cbxChannelChange();
    // Wave to mono halves the size, compared after rounding the stereo figure halved.
    EXPECT_EQ(window->EstimateRingSizeKB(), qRound(stereo / 2.0));
    window->cbxRingFormat->setCurrentIndex(0);
    window->cbxFormatChange();
    const int mp3Mono = window->EstimateRingSizeKB();
    window->cbxChannel->setCurrentIndex(1);
    // The channel index is set back to 1 without calling its handler, and the MP3 mono estimate is
    // expected to stay as it was.
    EXPECT_EQ(window->EstimateRingSizeKB(), mp3Mono);
}

// ---- listening ---------------------------------------------------------------------------------

TEST_F(MainWindow, ListenPreviewStopsAfterTheRoundedEndSecond) {
    Open(Song(QStringLiteral("tone.wav"), 5, 44100, 2));
    Pause();
    // An end of 1600 ms listens to the rounded 2 s: the player stops after 2.0 s and well before
    // 4.5 s.
    MarkWithEdits(0, 1600); // end thumb 320: 1.6 s, rounded to 2 s
    window->btnListenRingClick();
    EXPECT_TRUE(window->Listening());
    // While listening, the play timer runs every 50 ms, and it is back to 200 ms once listening
    // ends.
    EXPECT_EQ(window->tmrPlay->interval(), 50);
    ASSERT_TRUE(WaitUntil([&] { return !window->Listening(); }));
    EXPECT_GT(window->Player()->Position(), 2.0);
    EXPECT_LT(window->Player()->Position(), 4.5);
    EXPECT_NE(window->Player()->State, ZPS_PLAYING);
    EXPECT_EQ(window->tmrPlay->interval(), 200);
}

// ---- songs arriving from outside ----------------------------------------------------------------

TEST_F(MainWindow, PlaylistsAndSheetsShowTheSongTheyLeadTo) {
    const QString song = Song(QStringLiteral("listed song.wav"), 3, 8000, 1);
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"mix.m3u", "#EXTM3U\r\nmissing.mp3\r\nlisted song.wav\r\n"},
        {"album.cue", "FILE \"listed song.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"}};
    for (const Case& c : cases) {
        const QString list = songs.filePath(QString::fromLatin1(c.name));
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        Open(list);
        ASSERT_EQ(window->Player()->State == ZPS_OPEN_FAILED, false) << c.name;
        // The player opens the listed song, and the window names that song, not the list, with the
        // song's 3 s as the section's end.
        EXPECT_EQ(window->Player()->SongFile(), song) << c.name;
        EXPECT_EQ(window->lbFileName->Caption(), QStringLiteral("listed song.wav")) << c.name;
        EXPECT_EQ(window->CutEnd(), 3000) << c.name;
    }
    // Dropped, the newer kinds count as songs too.
    EXPECT_EQ(
        SongsAmong({songs.filePath(QStringLiteral("a.opus")), songs.filePath(QStringLiteral("b.txt")),
                    songs.filePath(QStringLiteral("c.wv"))},
                   5),
        QStringList({songs.filePath(QStringLiteral("a.opus")), songs.filePath(QStringLiteral("c.wv"))}));
}

TEST_F(MainWindow, DroppedFiles) {
    const QString a = Song(QStringLiteral("a.wav"), 1, 8000, 1);
    const QString b = Song(QStringLiteral("b.wav"), 1, 8000, 1);
    const QString text = songs.filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << songs.filePath(QStringLiteral("x%1.mp3").arg(i));
    struct Case {
        QStringList dropped;
        QString opened;
        bool refused;
    };
    // A text file and one song opens the song. Two songs, or 300 names, are refused with one box.
    // A text file alone does nothing and shows no box.
    const Case cases[] = {{{text, a}, a, false},
                          {{a, b}, QString(), true},
                          {{text}, QString(), false},
                          {many, QString(), true}};
    for (const Case& c : cases) {
        const QString before = window->SongFile();
        boxes.shown.clear();
        window->DropFiles(c.dropped);
        // When nothing should open, the window's song stays whatever it was before the drop.
        EXPECT_EQ(window->SongFile(), c.opened.isEmpty() ? before : c.opened);
        EXPECT_EQ(boxes.shown.size(), c.refused ? 1 : 0);
        if (c.refused && !boxes.shown.isEmpty()) {
            EXPECT_EQ(boxes.shown[0].text, QStringLiteral(u"每次只能打开一个文件，请重新操作！"));
        }
    }
}

TEST_F(MainWindow, HostCommand) {
    const QString song = Song(QStringLiteral("host.wav"), 1, 8000, 1);
    const QByteArray path = song.toUtf8(); // ASCII, the same in the system code page
    QByteArray cmd;
    // The command is an empty first string (a zero byte), then the path's length byte and the
    // path.
    cmd.append(char(0)).append(char(path.size())).append(path);
    // An empty first string: the path opens.
    window->HostOpenCommand(cmd.size(), cmd);
    EXPECT_EQ(window->SongFile(), song);
    // Garbage and claims beyond the data open nothing and break nothing.
    const auto openCount = [this] {
        int n = 0;
        for (const TActionCounter& a : window->Usage()->Actions())
            if (a.ActionId == UA_OPEN_SONG) n += a.Count;
        return n;
    };
    const int opens = openCount();
    // The size claims 0xFFFFFFFF bytes, and the data's length byte asks for 5 while only "ab"
    // follows.
    window->HostOpenCommand(0xFFFFFFFFu, QByteArray("\x05"
                                                    "ab",
                                                    3));
    window->HostOpenCommand(1000, QByteArray());
    // Two bytes cover only the empty string and the length byte, not the path they announce.
    window->HostOpenCommand(2, cmd); // claims only the empty string and the length byte
    EXPECT_EQ(openCount(), opens);
    EXPECT_EQ(window->SongFile(), song);
}

TEST_F(MainWindow, ASecondStartsSongWhoseNameTheHostCannotCarryOpens) {
    // A name outside the system code page comes as UTF-8 under its own tag.
    const QString song = Song(QStringLiteral(u"Gőz 🎵.wav"), 1, 8000, 1);
    // The UTF-8 tag is passed in place of a size, and the data is the plain UTF-8 name with no
    // length byte.
    window->HostOpenCommand(kOpenSongUtf8, song.toUtf8());
    EXPECT_EQ(window->SongFile(), song);
    // Empty, it opens nothing.
    window->HostOpenCommand(kOpenSongUtf8, QByteArray());
    EXPECT_EQ(window->SongFile(), song);
}

// ---- the usage file ----------------------------------------------------------------------------

TEST_F(MainWindow, UsageFileAfterAScriptedSession) {
    const QString usage = ProgramFolder() + QStringLiteral("klingmo.dat");
    QFile::remove(usage);
    // A temporary ring file is made before the session, so the test can check that closing the
    // window removes it.
    const QString temp = window->TempRingFile();
    QFile(temp).open(QIODevice::WriteOnly);
    Open(Song(QStringLiteral("tone.wav"), 2, 44100, 2));
    window->btnPlayPauseClick();
    window->btnPlayPauseClick();
    Save(songs.filePath(QStringLiteral("r.mp3")));
    // Destroying the window writes the usage file, so it is read only after the reset.
    window.reset();
    QFile f(usage);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, as hex with spaces, so any missing, extra or
    // reordered record fails.
    EXPECT_EQ(f.readAll().toHex(' '), QByteArray("e9 03 01 00 ea 03 02 00 eb 03 01 00"));
    EXPECT_FALSE(QFile::exists(temp));
}

// ---- helpers with exact rules --------------------------------------------------------------------

TEST(MainWindowRules, FormatDuration) {
    const std::pair<int, const char*> cases[] = {{-1, ""},        {0, "00:00"},    {59, "00:59"},
                                                 {61, "01:01"},   {5999, "99:59"}, {6000, "100:00"},
                                                 {6061, "101:01"}};
    // A negative count of seconds gives an empty text. Minutes keep growing past 99: 6000 s is
    // "100:00" and 6061 s is "101:01".
    for (const auto& [s, text] : cases)
        EXPECT_EQ(FormatDuration(s), QString::fromLatin1(text)) << s;
}

TEST(MainWindowRules, DefaultSaveDriveIsTheFirstRemovableOverFiveMebibytes) {
    // Each entry gives a path, a number and free bytes. 4 MiB and exactly 5 MiB are too small
    // under a rule of more than five MiB, and "card" is the first entry past them.
    const QList<TSaveDriveFacts> drives = {{QStringLiteral("/"), 3, 100ull << 30},
                                           {QStringLiteral("/media/small"), 2, 4ull << 20},
                                           {QStringLiteral("/media/edge"), 2, 5ull << 20},
                                           {QStringLiteral("/media/card"), 2, 1ull << 30},
                                           {QStringLiteral("/media/other"), 2, 2ull << 30}};
    EXPECT_EQ(PickDefaultSaveDrive(drives), QStringLiteral("/media/card"));
    // Without the last two entries no drive qualifies, and the result is an empty string.
    EXPECT_EQ(PickDefaultSaveDrive(drives.mid(0, 3)), QString());
}
