// The close look above the section track bar: shown while a thumb is dragged and gone on release,
// a moment after a key move, the peaks it is given drawn column by column around the marked point,
// the song's edges shaded, a scan still running filled in as it goes, and what a skin sets.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "controls/uQelMagnifier.h"
#include "controls/uQelSectionTrackBar.h"
#include "skin/uQelSkins.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;

namespace {

constexpr QRgb kBack = 0xFF101820, kWave = 0xFF30C040, kPoint = 0xFFE02010, kBorder = 0xFF000000,
               kOutside = 0xFF505050;

QImage Thumbs() {
    return Cells(4, 1, 10, 44, [](int, int, int, int) { return 0xFFA00000u; });
}

class MagnifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        parent = std::make_unique<QWidget>();
        parent->resize(700, 200);
        // A bar 602 pixels wide: the strip above it is 602 x 56, its waveform 600 x 54.
        bar = new TQelSectionTrackBar(parent.get());
        bar->setGeometry(10, 100, 602, 44);
        bar->SetImages(Thumbs().copy(0, 0, 24, 6), Thumbs().copy(0, 0, 24, 6), Thumbs(), Thumbs());
        bar->SetMax(1000);
        bar->SetStartPos(150);
        bar->SetEndPos(850);
        bar->SetPos(300);
        mag = new TQelMagnifier(parent.get());
        mag->SetTrackBar(bar);
        mag->SetSongSeconds(240.0);
        mag->SetColors(kBack, kWave, kPoint, kBorder, kOutside);
        // As the window wires them: a thumb's value is its share of the song.
        bar->OnThumbTrack = [this](QObject*, int part, bool held) {
            if (part == TQelSectionTrackBar::kNone) {
                mag->Release();
                return;
            }
            const int value = part == TQelSectionTrackBar::kStartThumb ? bar->StartPos()
                              : part == TQelSectionTrackBar::kEndThumb ? bar->EndPos()
                                                                       : bar->Pos();
            const double seconds = value / 1000.0 * 240.0;
            held ? mag->Follow(seconds) : mag->Glance(seconds);
        };
        parent->show();
    }
    QPoint OnStartThumb() const { return QPoint(bar->ValueToPixel(bar->StartPos()), 35); }
    QRgb At(int column, int row) { return Painted(*mag).pixel(1 + column, 1 + row); }

    std::unique_ptr<QWidget> parent;
    TQelSectionTrackBar* bar = nullptr;
    TQelMagnifier* mag = nullptr;
};

} // namespace

TEST_F(MagnifierTest, ShowsAboveTheBarWhileAThumbIsDraggedAndHidesOnRelease) {
    std::vector<std::pair<double, double>> asked;
    mag->OnPeaks = [&](QObject* sender, double from, double to, std::vector<TWaveColumn>& columns) {
        EXPECT_EQ(sender, mag);
        EXPECT_EQ(columns.size(), 600u);
        asked.emplace_back(from, to);
        return true;
    };
    EXPECT_FALSE(mag->isVisible());
    Press(bar, OnStartThumb());
    ASSERT_TRUE(mag->isVisible());
    EXPECT_EQ(mag->geometry(), QRect(10, 44, 602, 56));
    EXPECT_DOUBLE_EQ(mag->PointSeconds(), 36.0); // 150 of 1000 of 240 s
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked[0].first, 33.0);
    EXPECT_DOUBLE_EQ(asked[0].second, 39.0);

    // Dragging to value 500 looks at 120 s.
    Drag(bar, QPoint(bar->ValueToPixel(500), 35));
    EXPECT_TRUE(mag->isVisible());
    EXPECT_EQ(bar->StartPos(), 500);
    EXPECT_DOUBLE_EQ(mag->PointSeconds(), 120.0);
    EXPECT_DOUBLE_EQ(asked.back().first, 117.0);
    Release(bar, QPoint(bar->ValueToPixel(500), 35));
    EXPECT_FALSE(mag->isVisible());

    // The play thumb, taken by a click on the track, too.
    Press(bar, QPoint(bar->ValueToPixel(250), bar->TrackRect().center().y()));
    EXPECT_TRUE(mag->isVisible());
    EXPECT_DOUBLE_EQ(mag->PointSeconds(), 60.0);
    Release(bar, QPoint(bar->ValueToPixel(250), bar->TrackRect().center().y()));
    EXPECT_FALSE(mag->isVisible());

    // A press beside every part takes no thumb: nothing shows.
    Press(bar, QPoint(2, 2));
    Release(bar, QPoint(2, 2));
    EXPECT_FALSE(mag->isVisible());
}

// 600 columns over 97 .. 103 s, 0.01 s each; the band is 54 rows, its middle at row 27 (of the
// band). A column peaking at a half reaches 13.5 rows up: rows 13 .. 26. The point, 100 s, is the
// left edge of column 300.
TEST_F(MagnifierTest, DrawsThePeaksItIsGivenAroundTheMarkedPoint) {
    mag->OnPeaks = [](QObject*, double, double, std::vector<TWaveColumn>& columns) {
        for (size_t x = 0; x < columns.size(); ++x)
            columns[x] = x >= 400 && x < 450 ? TWaveColumn{1.0f, -1.0f} : TWaveColumn{0.0f, 0.0f};
        columns[310] = {0.0f, 0.5f};
        columns[350] = {-1.0f, 1.0f};
        return true;
    };
    mag->Follow(100.0);
    EXPECT_EQ(mag->PointColumn(), 300);
    for (int row : {0, 20, 27, 53})
        EXPECT_EQ(At(300, row), kPoint) << row;
    struct Case {
        int Column, Row;
        QRgb Colour;
    };
    for (const Case c :
         {Case{310, 12, kBack}, Case{310, 13, kWave}, Case{310, 26, kWave}, Case{310, 27, kBack},
          Case{350, 0, kWave}, Case{350, 53, kWave}, Case{200, 27, kWave}, Case{200, 26, kBack},
          Case{200, 28, kBack}, Case{420, 27, kBack}, Case{299, 27, kWave}, Case{301, 27, kWave}})
        EXPECT_EQ(At(c.Column, c.Row), c.Colour) << c.Column << "," << c.Row;
    const QImage img = Painted(*mag);
    EXPECT_EQ(img.pixel(0, 0), kBorder);
    EXPECT_EQ(img.pixel(601, 55), kBorder);
}

// Near the start or the end, and around a song of half a second, what lies outside the song is
// shaded and nothing is asked of it.
TEST_F(MagnifierTest, ShadesWhatLiesBeyondTheSongsEnds) {
    mag->OnPeaks = [](QObject*, double, double, std::vector<TWaveColumn>& columns) {
        std::fill(columns.begin(), columns.end(), TWaveColumn{0.0f, 0.0f});
        return true;
    };
    struct Case {
        double Song, Point;
        int Column;
        bool Outside;
    };
    // Column x covers point - 3 + x / 100 .. + 0.01 s.
    for (const Case c : {Case{240, 1.0, 198, true}, Case{240, 1.0, 201, false}, Case{240, 239.0, 398, false},
                         Case{240, 239.0, 402, true}, Case{0.5, 0.25, 273, true}, Case{0.5, 0.25, 277, false},
                         Case{0.5, 0.25, 323, false}, Case{0.5, 0.25, 327, true}}) {
        mag->SetSongSeconds(c.Song);
        mag->Follow(c.Point);
        EXPECT_EQ(At(c.Column, 5), c.Outside ? kOutside : kBack)
            << c.Song << " " << c.Point << " " << c.Column;
    }
}

// Before the scan reaches the point the strip shows at once with nothing but the mark, and fills in
// as the peaks come; once they are final it stops asking.
TEST_F(MagnifierTest, FillsInWhileTheScanRunsAndNeverWaitsForIt) {
    mag->Follow(50.0);
    EXPECT_TRUE(mag->isVisible()); // no peaks at all: an empty strip
    EXPECT_EQ(At(300, 10), kPoint);
    EXPECT_EQ(At(100, 27), kBack);

    bool scanned = false;
    int asked = 0;
    mag->OnPeaks = [&](QObject*, double, double, std::vector<TWaveColumn>& columns) {
        ++asked;
        if (scanned) std::fill(columns.begin(), columns.end(), TWaveColumn{-0.5f, 0.5f});
        return scanned;
    };
    mag->Follow(50.0);
    EXPECT_EQ(At(100, 27), kBack);
    EXPECT_FALSE(mag->PeaksFinal());
    scanned = true;
    QTest::qWait(TQelMagnifier::kRefreshMs * 4);
    EXPECT_TRUE(mag->PeaksFinal());
    EXPECT_EQ(At(100, 27), kWave);
    const int settled = asked;
    QTest::qWait(TQelMagnifier::kRefreshMs * 3);
    EXPECT_EQ(asked, settled);
}

TEST_F(MagnifierTest, AKeyMoveShowsItForAMoment) {
    mag->Glance(30.0);
    EXPECT_TRUE(mag->isVisible());
    QTest::qWait(TQelMagnifier::kLingerMs / 2);
    mag->Glance(30.1); // another key: the moment starts again
    QTest::qWait(TQelMagnifier::kLingerMs / 2 + 100);
    EXPECT_TRUE(mag->isVisible());
    EXPECT_DOUBLE_EQ(mag->PointSeconds(), 30.1);
    QTest::qWait(TQelMagnifier::kLingerMs);
    EXPECT_FALSE(mag->isVisible());

    // Held by the mouse, a key does not end it; letting go does.
    mag->Follow(30.0);
    mag->Glance(31.0);
    QTest::qWait(TQelMagnifier::kLingerMs + 200);
    EXPECT_TRUE(mag->isVisible());
    mag->Release();
    EXPECT_FALSE(mag->isVisible());
}

// --- skins -------------------------------------------------------------------------------------

namespace {

const char* const kPlacedDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<Skin version="6" name="Placed">
  <Common>
    <TQelMagnifier BackColor="$FF010203" WaveColor="$FF040506"/>
  </Common>
  <Normal>
    <frmMag>
      <mgSelectSection Position="20,150,300,40" BackColor="$FF112233" WaveColor="$FF445566"
                       PointColor="$FF778899" BorderColor="$FFAABBCC" OutsideColor="$FFDDEEFF"/>
      <mgHidden Hide="1"/>
    </frmMag>
  </Normal>
</Skin>
)";

const char* const kEmptyDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<Skin version="6" name="Empty"><Common/><Normal/></Skin>
)";

class MagnifierSkinTest : public MagnifierTest {
protected:
    void SetUp() override {
        MagnifierTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        parent->setObjectName(QStringLiteral("frmMag"));
        for (const auto& [name, doc] :
             {std::pair{"placed", kPlacedDocument}, std::pair{"empty", kEmptyDocument}}) {
            QDir d(dir.path());
            ASSERT_TRUE(d.mkpath(QString::fromLatin1(name)));
            d.cd(QString::fromLatin1(name));
            QFile f(d.filePath(QStringLiteral("SkinResDef.xml")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(doc);
            f.close();
            ASSERT_TRUE(manager.AddSkin(d.path()));
        }
    }
    TQelMagnifier* Make(const char* name) {
        auto* m = new TQelMagnifier(parent.get());
        m->setObjectName(QString::fromLatin1(name));
        m->SetTrackBar(bar);
        return m;
    }
    void Select(int index) { manager.SelectSkin(index, 0, false, false, 0); }

    QTemporaryDir dir;
    TSkinManager manager;
};

} // namespace

TEST_F(MagnifierSkinTest, ASkinPlacesAndColoursItOrLeavesItAboveTheBar) {
    auto* placed = Make("mgSelectSection");
    auto* common = Make("mgCommonOnly");
    auto* hidden = Make("mgHidden");
    Select(0);
    for (QObject* m : {placed, common, hidden})
        SendSkinChanged(m, &manager, true);
    EXPECT_TRUE(placed->SkinPlaced());
    EXPECT_EQ(placed->BackColor(), 0xFF112233u);
    EXPECT_EQ(placed->WaveColor(), 0xFF445566u);
    EXPECT_EQ(placed->PointColor(), 0xFF778899u);
    EXPECT_EQ(placed->BorderColor(), 0xFFAABBCCu);
    EXPECT_EQ(placed->OutsideColor(), 0xFFDDEEFFu);
    placed->Follow(10.0);
    EXPECT_TRUE(placed->isVisible());
    EXPECT_EQ(placed->geometry(), QRect(20, 150, 300, 40));
    EXPECT_EQ(Painted(*placed).pixel(1 + 149, 20), 0xFF778899u);

    // Only its class's colours: the rest default, the shade between back and border, placed above the bar.
    EXPECT_FALSE(common->SkinPlaced());
    EXPECT_EQ(common->BackColor(), 0xFF010203u);
    EXPECT_EQ(common->WaveColor(), 0xFF040506u);
    common->Follow(10.0);
    EXPECT_EQ(common->geometry(), QRect(10, 44, 602, 56));

    hidden->Follow(10.0);
    EXPECT_FALSE(hidden->isVisible());

    // A skin without any of it: default looks, above the bar, wherever the last skin had put it.
    Select(1);
    placed->Release();
    SendSkinChanged(placed, &manager, true);
    EXPECT_FALSE(placed->SkinPlaced());
    TQelMagnifier fresh;
    EXPECT_EQ(placed->BackColor(), fresh.BackColor());
    EXPECT_EQ(placed->PointColor(), fresh.PointColor());
    placed->Follow(10.0);
    EXPECT_EQ(placed->geometry(), QRect(10, 44, 602, 56));
}
