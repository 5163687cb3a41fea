/*
 * Tests a skin manager that loads skin packages (zip archives or folders holding SkinResDef.xml
 * plus images), selects one by index and mode, tints its colours and images, and sends
 * QM_SKINCHANGED to registered widgets. Lookups such as FindItem, FindNodeByPath and GetImage
 * depend on a selected skin, so tests call AddSkin, then SelectSkin, and only then query. The
 * fixture gives each test a temporary directory and a fresh manager. A few tests use the
 * process-wide manager from SkinManager() and release it with FreeSkinManager(). Packages are
 * built at run time from in-memory zip and PNG bytes supplied by SkinTestSupport.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <thread>

#include "skin/uQelGraphic.h"
#include "skin/uQelImage.h"
#include "skin/uQelMessages.h"
#include "skin/uQelSkins.h"
#include "skin/uQelZip.h"
#include "tests/skin/SkinTestSupport.h"

// A skinned control as the manager sees it: the class name is the fallback common name.
class TQelButton : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

// Shared document with a version 6 root carrying three attributes, read back in order as version,
// name and Author. Common holds the class-name fallback for TQelButton, a Frame with a colour but
// no Position, and an img list. Its Image children cover a lower-case element name, a file absent
// from the package, a repeated name whose later empty File drops the pair, and a missing File.
// Normal holds a nested form, two redirecting forms and a two-element redirect cycle; Mini holds
// the mode 1 tree.
const char* const kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<SKIN version="6" name="Test" Author="Me">
  <Common>
    <TQelButton Image="Btn.png" FontColor="$FF808080"/>
    <Frame BackColor="$FF000000"/>
    <img Width="12" Height="14">
      <Image Name="Cart" File="dot.png"/>
      <image name="New" file="missing.png"/>
      <Image Name="Gone" File="dot.png"/>
      <Image Name="Gone" File=""/>
      <Image Name="NoFile"/>
    </img>
  </Common>
  <Normal>
    <frmFirst Position="0,0,100,100">
      <btnOk Position="10,10,50,20" FontColor="$FFFF0000"/>
      <pnl><btnInner Position="1,2,3,4"/></pnl>
    </frmFirst>
    <frmSecond RedirectTo="Normal\frmFirst"/>
    <frmThird><btnOk RedirectTo="Common\TQelButton"/></frmThird>
    <frmLoopA RedirectTo="Normal\frmLoopB"/>
    <frmLoopB RedirectTo="Normal\frmLoopA"/>
  </Normal>
  <Mini><frmFirst><btnOk Position="9,9,9,9"/></frmFirst></Mini>
</SKIN>
)";

// Records every QM_SKINCHANGED it receives: the LParam, whether the widget was visible and whether
// the manager reported Changing at delivery time, and the last WParam. The event is consumed by
// returning true.
struct Probe : QWidget {
    explicit Probe(TSkinManager* m) : manager(m) {}
    bool event(QEvent* e) override {
        // The manager delivers skin notices as Qt events of this type, which is what makes the
        // static_cast to TQelMessageEvent valid.
        if (e->type() == static_cast<QEvent::Type>(QM_SKINCHANGED)) {
            auto* msg = static_cast<TQelMessageEvent*>(e);
            lParams.push_back(msg->LParam);
            // State is sampled during delivery, so tests can see that windows are hidden and
            // Changing is true while the broadcast runs.
            visibleDuring.push_back(isVisible());
            changingDuring.push_back(manager->Changing());
            wParam = msg->WParam;
            return true;
        }
        return QWidget::event(e);
    }
    TSkinManager* manager;
    std::vector<intptr_t> lParams;
    std::vector<bool> visibleDuring, changingDuring;
    uintptr_t wParam = 0;
};

class SkinManagerTest : public ::testing::Test {
protected:
    // Every package gets four members besides the document: dot.png at 2x2 in dotColour, an
    // upper-case BTN.png for case-blind lookups, a member under a backslash-separated folder, and
    // a text file that is not an image. EXPECT_TRUE is used because gtest ASSERT macros need a
    // void function.
    QString MakeZipSkin(const QString& name, const QByteArray& document, QRgb dotColour = 0xFF4080C0) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(
            skintest::WriteFile(path, skintest::Zip({{"SkinResDef.xml", document},
                                                     {"dot.png", skintest::PngBytes(2, 2, dotColour)},
                                                     {"BTN.png", skintest::PngBytes(8, 4, 0xFF808080)},
                                                     {"Sub\\Pic.png", skintest::PngBytes(1, 1, 0xFF00FF00)},
                                                     {"notes.txt", "not an image"}})));
        return path;
    }

    QTemporaryDir dir;
    TSkinManager manager;
};

// Wraps raw bytes in a read-only QBuffer so ReadSkinHeader reads a QIODevice exactly as it would a
// file.
std::unique_ptr<pugi::xml_document> Header(const QByteArray& bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return TSkinManager::ReadSkinHeader(b);
}

} // namespace

// The root must be named skin in any letter case and carry version exactly "6": "06", "6 " and a
// missing version are refused. A declaration or comment may come first. Truncated or malformed
// tags are refused, and so is a head that does not finish within the bounded prefix the reader
// examines.
TEST(ReadSkinHeader, AcceptsAndRejects) {
    struct Case {
        QByteArray text;
        bool ok;
    };
    // 2100 bytes is past the 2048-byte limit checked in the next test, whether the padding sits
    // inside the start tag or before it.
    const QByteArray pad(2100, ' ');
    for (const Case& c :
         {Case{"<skin version=\"6\">", true}, Case{"<SKIN Version='6' name='x'><Common/>", true},
          Case{"<?xml version=\"1.0\"?>\n<Skin version=\"6\"/>", true}, Case{"<skin version=\"06\">", false},
          Case{"<skin version=\"6 \">", false}, Case{"<skin>", false}, Case{"<skins version=\"6\">", false},
          Case{"<other version=\"6\">", false}, Case{"<sk", false},
          Case{"<skin version=\"6\"" + pad + ">", false}, Case{pad + "<skin version=\"6\">", false},
          Case{"<!-- x --><skin version=\"6\">", true}, Case{"<skin version=\"6\" <>", false}}) {
        // Shows the first 60 bytes of the failing case, enough to tell cases apart without
        // printing the padding.
        SCOPED_TRACE(c.text.left(60).toStdString());
        EXPECT_EQ(Header(c.text) != nullptr, c.ok);
    }
}

// The document is over a megabyte, but only the head is parsed. The result keeps the declaration
// as first child and exposes the root's attributes.
TEST(ReadSkinHeader, KeepsDeclarationAndReadsOnlyTheHead) {
    QBuffer b;
    b.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?><Skin version=\"6\" name=\"Blue\"><Common>" +
              QByteArray(1 << 20, ' ') + "</Common></Skin>");
    b.open(QIODevice::ReadOnly);
    const auto header = TSkinManager::ReadSkinHeader(b);
    ASSERT_NE(header, nullptr);
    // The buffer position proves ReadSkinHeader stopped within the first 2048 bytes instead of
    // reading to the end.
    EXPECT_LE(b.pos(), 2048);
    EXPECT_STREQ(header->document_element().attribute("name").value(), "Blue");
    EXPECT_EQ(header->first_child().type(), pugi::node_declaration);
}

// AddSkin accepts a package once. A repeat path, a missing file and an empty path all return
// false, and IsSkinLoaded compares paths regardless of letter case.
TEST_F(SkinManagerTest, AddsEachPackageOnceAndRefusesDamagedOnes) {
    const QString zip = MakeZipSkin(QStringLiteral("a.zip"), kDocument);
    EXPECT_TRUE(manager.AddSkin(zip));
    EXPECT_FALSE(manager.AddSkin(zip));
    EXPECT_TRUE(manager.IsSkinLoaded(zip.toUpper()));
    EXPECT_FALSE(manager.AddSkin(dir.filePath(QStringLiteral("missing.zip"))));
    EXPECT_FALSE(manager.AddSkin(QString()));

    QFile in(zip);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray damaged = in.readAll();
    // XOR with 0x55 always changes the byte, so the compressed document no longer inflates and
    // AddSkin refuses the package while reading its head.
    damaged[damaged.indexOf("SkinResDef.xml") + 20] ^= 0x55; // inside the deflated document
    ASSERT_TRUE(skintest::WriteFile(dir.filePath(QStringLiteral("bad.zip")), damaged));
    EXPECT_FALSE(manager.AddSkin(dir.filePath(QStringLiteral("bad.zip"))));
    // A readable document whose version is 5 is refused as well.
    ASSERT_TRUE(skintest::WriteFile(dir.filePath(QStringLiteral("v5.zip")),
                                    skintest::Zip({{"SkinResDef.xml", "<skin version=\"5\"/>"}})));
    EXPECT_FALSE(manager.AddSkin(dir.filePath(QStringLiteral("v5.zip"))));
    // Only the first package was kept. Attributes hold the root's attributes in document order,
    // which puts Author third after version and name.
    EXPECT_EQ(manager.SkinCount(), 1);
    ASSERT_EQ(manager.Skins(0)->Attributes.size(), 3u);
    EXPECT_EQ(manager.Skins(0)->Attributes[2].Name, "Author");
    EXPECT_EQ(manager.Skins(0)->Attributes[2].Value, QStringLiteral("Me"));
}

// Three identical packages let the test switch skins without any content differences.
TEST_F(SkinManagerTest, SelectionReloadTintAndBroadcast) {
    for (const char* n : {"a.zip", "b.zip", "c.zip"})
        ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QString::fromLatin1(n), kDocument)));
    Probe window(&manager);
    window.show();
    manager.Register(&window, false);
    // The second Register has notify set, yet sends nothing, because the widget is already
    // registered.
    manager.Register(&window, true); // already registered: nothing, not even the notice
    EXPECT_TRUE(window.lParams.empty());

    // Index 7 is beyond the three packages; the manager ends at index 0. A full switch sends
    // LParam 1 with the manager's address in WParam.
    manager.SelectSkin(7, 0, false, false, 0);
    EXPECT_EQ(manager.SkinIndex(), 0);
    ASSERT_EQ(window.lParams, std::vector<intptr_t>{1});
    EXPECT_FALSE(window.visibleDuring[0]) << "a switch hides the registered windows";
    EXPECT_TRUE(window.changingDuring[0]);
    EXPECT_EQ(window.wParam, reinterpret_cast<uintptr_t>(&manager));
    EXPECT_TRUE(window.isVisible()) << "and shows them again";
    EXPECT_FALSE(manager.Changing());

    // Same index and mode, no force and no tint: SelectSkin sends no notice.
    manager.SelectSkin(0, 0, false, false, 0);
    EXPECT_EQ(window.lParams.size(), 1u) << "nothing changed, nothing sent";

    // Turning tint on with colour 0x000000FF sends LParam 0 and leaves windows shown.
    manager.SelectSkin(0, 0, false, true, 0x000000FF);
    ASSERT_EQ(window.lParams.size(), 2u);
    EXPECT_EQ(window.lParams[1], 0) << "tint only";
    EXPECT_TRUE(window.visibleDuring[1]) << "a tint change hides nothing";

    // A forced reload and a mode change each send LParam 1, even when the tint is unchanged.
    manager.SelectSkin(0, 0, true, true, 0x000000FF);
    EXPECT_EQ(window.lParams.back(), 1) << "forced reload";
    manager.SelectSkin(0, 1, false, true, 0x000000FF);
    EXPECT_EQ(window.lParams.back(), 1) << "mode switch";
    EXPECT_EQ(manager.Mode(), 1);
}

// Register with notify set sends LParam 1 at once, even before any skin is selected.
TEST_F(SkinManagerTest, RegisterNotifiesAtOnceAndForgetsDestroyedComponents) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), kDocument)));
    Probe stays(&manager);
    {
        Probe gone(&manager);
        manager.Register(&gone, true);
        EXPECT_EQ(gone.lParams, std::vector<intptr_t>{1}) << "sent even before any skin is selected";
        EXPECT_TRUE(manager.IsRegistered(&gone));
    }
    manager.Register(&stays, false);
    manager.SelectSkin(0, 0, false, false, 0);
    EXPECT_EQ(stays.lParams.size(), 1u);
    manager.Unregister(&stays);
    // A forced reload would normally broadcast, so the unchanged count shows that Unregister took
    // effect.
    manager.SelectSkin(0, 0, true, false, 0);
    EXPECT_EQ(stays.lParams.size(), 1u);
}

// After b's file is deleted, the forced selection of index 1 cannot load. The call does not throw,
// and the manager keeps index 0 with tint still off, abandoning the whole request including its
// tint.
TEST_F(SkinManagerTest, VanishedSourceChangesNothing) {
    const QString a = MakeZipSkin(QStringLiteral("a.zip"), kDocument);
    const QString b = MakeZipSkin(QStringLiteral("b.zip"), kDocument);
    ASSERT_TRUE(manager.AddSkin(a));
    ASSERT_TRUE(manager.AddSkin(b));
    manager.SelectSkin(0, 0, false, false, 0);
    QFile::remove(b);
    manager.SelectSkin(1, 0, true, true, 0x00FF0000);
    EXPECT_EQ(manager.SkinIndex(), 0);
    EXPECT_FALSE(manager.TintEnabled());
}

TEST_F(SkinManagerTest, FindItemWalksTheModeTreeRedirectsAndFallsBackToCommon) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), kDocument)));
    manager.SelectSkin(0, 0, false, false, 0);

    // Produces "none" when no item is found, "no position" when the item has no readable Position,
    // and otherwise the four coordinates joined by commas.
    const auto position = [&](const QObject* control, const QString& common = QString()) {
        const auto item = manager.FindItem(control, common);
        TSkinRect r;
        if (!item || !item->ReadRect(QStringLiteral("Position"), r))
            return QString(item ? "no position" : "none");
        return QStringLiteral("%1,%2,%3,%4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
    };
    // Yields 0 when the item or its FontColor is missing, so a found colour is never confused with
    // failure in these cases.
    const auto fontColour = [&](const QObject* control) {
        QRgb c = 0;
        const auto item = manager.FindItem(control, QString());
        return item && item->ReadColor(QStringLiteral("FontColor"), c) ? c : 0u;
    };

    QWidget first;
    first.setObjectName(QStringLiteral("frmFirst"));
    TQelButton ok(&first);
    ok.setObjectName(QStringLiteral("btnOk"));
    QWidget pnl(&first);
    pnl.setObjectName(QStringLiteral("pnl"));
    QWidget unnamedLayer(&pnl); // Qt helpers without names are passed over
    // The parent chain is unnamedLayer, then pnl, then first. Skipping the unnamed layer gives the
    // path frmFirst\pnl\btnInner.
    TQelButton inner(&unnamedLayer);
    inner.setObjectName(QStringLiteral("btnInner"));
    // With no object name, the lookup uses the class name TQelButton in Common. That element has a
    // FontColor but no Position.
    TQelButton nameless(&first);

    EXPECT_EQ(position(&ok), QStringLiteral("10,10,50,20"));
    EXPECT_EQ(position(&inner), QStringLiteral("1,2,3,4"));
    EXPECT_EQ(position(&first), QStringLiteral("0,0,100,100"));
    EXPECT_EQ(fontColour(&nameless), 0xFF808080u) << "no name: Common by class name";
    EXPECT_EQ(position(&nameless), QStringLiteral("no position"));

    // A second form without its own button element borrows the first form's through RedirectTo.
    QWidget second;
    // frmSecond redirects to Normal\frmFirst, so its btnOk resolves to frmFirst's btnOk, including
    // the red font colour.
    second.setObjectName(QStringLiteral("frmSecond"));
    TQelButton ok2(&second);
    ok2.setObjectName(QStringLiteral("btnOk"));
    EXPECT_EQ(position(&ok2), QStringLiteral("10,10,50,20"));
    EXPECT_EQ(fontColour(&ok2), 0xFFFF0000u);

    // The control's own element redirects: the item is made over the target.
    QWidget third;
    // frmThird has its own btnOk element, but that element redirects to Common\TQelButton, so the
    // grey colour comes from there.
    third.setObjectName(QStringLiteral("frmThird"));
    TQelButton ok3(&third);
    ok3.setObjectName(QStringLiteral("btnOk"));
    EXPECT_EQ(fontColour(&ok3), 0xFF808080u);

    // Redirect cycles end: the walk fails and falls back to Common.
    QWidget loop;
    // frmLoopA and frmLoopB redirect to each other. btnLost cannot be found through them, so the
    // class-name entry in Common answers.
    loop.setObjectName(QStringLiteral("frmLoopA"));
    TQelButton inLoop(&loop);
    inLoop.setObjectName(QStringLiteral("btnLost"));
    EXPECT_EQ(fontColour(&inLoop), 0xFF808080u);
    // The form itself falls back to the explicit common name Frame, whose element has no Position.
    EXPECT_EQ(position(&loop, QStringLiteral("Frame")), QStringLiteral("no position"));

    // An explicit common name, and one that does not exist.
    QWidget plain;
    // An unnamed plain QWidget is found through an explicit common name. With an empty common name
    // it falls back to its class name QWidget, which Common does not contain.
    EXPECT_NE(manager.FindItem(&plain, QStringLiteral("Frame")), nullptr);
    EXPECT_EQ(manager.FindItem(&plain, QString()), nullptr);

    // Mode 1 makes lookups walk the Mini tree instead of Normal.
    manager.SelectSkin(0, 1, false, false, 0);
    EXPECT_EQ(position(&ok), QStringLiteral("9,9,9,9")) << "Mini tree";
}

// Path segments are matched regardless of letter case. An empty path, a trailing empty segment and
// an unknown name all fail.
TEST_F(SkinManagerTest, FindNodeByPathBounds) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), kDocument)));
    manager.SelectSkin(0, 0, false, false, 0);
    EXPECT_TRUE(manager.FindNodeByPath(QStringLiteral("normal\\FRMFIRST\\pnl\\btnInner")));
    EXPECT_FALSE(manager.FindNodeByPath(QString()));
    EXPECT_FALSE(manager.FindNodeByPath(QStringLiteral("Normal\\")));
    EXPECT_FALSE(manager.FindNodeByPath(QStringLiteral("Normal\\nothing")));
    // frmFirst has no child named frmFirst, so this path of 100001 segments must fail; the test
    // checks that the walk ends on such a long input.
    QString deep = QStringLiteral("Normal");
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("\\frmFirst");
    EXPECT_FALSE(manager.FindNodeByPath(deep));
}

TEST_F(SkinManagerTest, ImagesByAnyCaseTintedOnRequestAndPerThread) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), kDocument)));
    manager.SelectSkin(0, 0, false, false, 0);
    const QImage* plain = manager.GetImage(QStringLiteral("DOT.PNG"), false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixel(0, 0), 0xFF4080C0u);
    EXPECT_NE(manager.GetImage(QStringLiteral("btn.png"), false), nullptr);
    EXPECT_NE(manager.GetImage(QStringLiteral("sub/PIC.png"), false), nullptr) << "zip sub-folder";
    EXPECT_EQ(manager.GetImage(QStringLiteral("notes.txt"), false), nullptr);
    EXPECT_EQ(manager.GetImage(QStringLiteral("skinresdef.xml"), false), nullptr);

    // With tint on, passing false returns the tinted copy and passing true returns the untinted
    // one. The expected pixel is computed with TintColor from the package colour and the same
    // tint.
    manager.SelectSkin(0, 0, false, true, 0x000000FF);
    const QImage* tinted = manager.GetImage(QStringLiteral("dot.png"), false);
    const QImage* kept = manager.GetImage(QStringLiteral("dot.png"), true);
    ASSERT_NE(tinted, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->pixel(0, 0), 0xFF4080C0u);
    const QRgb expected = TintColor(0xFF4080C0, 0x000000FF);
    EXPECT_EQ(tinted->pixel(0, 0), expected);

    QRgb workerTinted = 0, workerKept = 0;
    const QImage* workerPointer = nullptr;
    bool unknownIsNull = false;
    // The worker reads through references, and the results are checked only after join.
    std::thread worker([&] {
        const QImage* t = manager.GetImage(QStringLiteral("Dot.png"), false);
        const QImage* k = manager.GetImage(QStringLiteral("dot.png"), true);
        workerPointer = t;
        workerTinted = t ? t->pixel(0, 0) : 0;
        workerKept = k ? k->pixel(1, 1) : 0;
        unknownIsNull = manager.GetImage(QStringLiteral("nothing.png"), false) == nullptr;
    });
    worker.join();
    // Each thread gets its own image table, a distinct pointer from the main thread's. The table
    // is released when the thread ends, so none remain after join.
    EXPECT_EQ(manager.ThreadImageTables(), 0) << "a thread's copies go when the thread ends";
    EXPECT_EQ(workerTinted, expected);
    EXPECT_EQ(workerKept, 0xFF4080C0u);
    EXPECT_NE(workerPointer, tinted) << "other threads get their own copies";
    EXPECT_TRUE(unknownIsNull);
}

// Three readers fetch the untinted dot.png while the main thread changes the tint 50 times. Every
// read must still be 2x2 with the package colour.
TEST_F(SkinManagerTest, ConcurrentReadersDuringTintChanges) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), kDocument)));
    manager.SelectSkin(0, 0, false, true, 0x000000FF);
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            while (!stop) {
                // Each thread's own copy keeps the package's colours whatever the tint does meanwhile.
                const QImage* img = manager.GetImage(QStringLiteral("dot.png"), true);
                if (!img || img->size() != QSize(2, 2) || img->pixel(1, 1) != 0xFF4080C0u)
                    ++wrong;
                else
                    ++answers;
            }
            // Releases this thread's copies explicitly before the thread ends.
            manager.ReleaseThreadImages();
        });
    // Waits until some reader has run, so the tint changes overlap reads.
    while (answers.load() == 0 && wrong.load() == 0)
        std::this_thread::yield();
    const int before = answers.load();
    // Tint colours step by 0x10 from 0 up to 0x310 at i = 49, so nearly every call changes the
    // tint.
    for (int i = 0; i < 50; ++i)
        manager.SelectSkin(0, 0, false, true, 0x00000010u * static_cast<unsigned>(i));
    // Requires at least three successful reads after the snapshot taken before the tint changes.
    while (answers.load() < before + 3 && wrong.load() == 0)
        std::this_thread::yield();
    stop = true;
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(answers.load(), before + 3) << "the readers ran while the tint changed";
}

// Probe's attributes cover each reader: rectangles with three fields, a trailing comma, words, an
// empty field and blanks; anchors; decimal, hex and malformed integers; booleans; colours; images;
// and repeated Row children for ReadList.
TEST_F(SkinManagerTest, ItemReadsFollowTheirParsingRules) {
    const QByteArray doc = R"(<skin version="6"><Common><Probe
        Four="1,2,3,4" Three="1,2,3" Trailing="5,6,7,8," Words="a,b,c,d" Gap="1,,3,4" Blanks=" 1 , 2 ,3,	4"
        Anch="Right|BOTTOM" NoAnch="" Mixed="LeftTop" Hex="$ff" Bad="12px" Yes="1" No="0"
        Black="$FF000000" Grey="$FF808080" Pic="DOT.PNG" NoPic="none.png">
        <Row Key="a" Value="1"/><ROW key="b" value="2"/><Row Key="a" Value="3"/><Row Key="b" Value=""/>
        <Row Key="c"/><Other Key="d" Value="4"/></Probe></Common></skin>)";
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), doc)));
    manager.SelectSkin(0, 0, false, false, 0);
    // The lower-case name "probe" still finds the Probe element.
    const auto item = manager.FindCommonItem(QStringLiteral("probe"));
    ASSERT_NE(item, nullptr);

    struct RectCase {
        const char* name;
        bool ok;
        TSkinRect r;
    };
    // Rectangles need exactly four integers. A trailing comma and surrounding blanks or tabs are
    // accepted, while three values, words and an empty field fail. Attribute names match
    // regardless of case, as "BLANKS" shows.
    for (const RectCase& c :
         {RectCase{"Four", true, {1, 2, 3, 4}}, RectCase{"Three", false, {}},
          RectCase{"Trailing", true, {5, 6, 7, 8}}, RectCase{"Words", false, {}}, RectCase{"Gap", false, {}},
          RectCase{"BLANKS", true, {1, 2, 3, 4}}, RectCase{"Missing", false, {}}}) {
        SCOPED_TRACE(c.name);
        // Presetting -1 shows that a failed read leaves the out value untouched.
        TSkinRect r{-1, -1, -1, -1};
        EXPECT_EQ(item->ReadRect(QString::fromLatin1(c.name), r), c.ok);
        if (c.ok)
            EXPECT_EQ(r, c.r);
        else
            EXPECT_EQ(r, (TSkinRect{-1, -1, -1, -1})) << "out value untouched";
    }

    // Anchor names are read regardless of case. An empty value reads as no anchors and still
    // returns true. "LeftTop" with no separator gives Left and Top.
    TAnchors a = 99;
    EXPECT_TRUE(item->ReadAnchors(QStringLiteral("Anch"), a));
    EXPECT_EQ(a, akRight | akBottom);
    EXPECT_TRUE(item->ReadAnchors(QStringLiteral("NoAnch"), a));
    EXPECT_EQ(a, 0u);
    EXPECT_TRUE(item->ReadAnchors(QStringLiteral("Mixed"), a));
    EXPECT_EQ(a, akLeft | akTop);

    // "hex" finds Hex regardless of case; "$ff" reads as 255. "12px" still returns true but yields
    // 0.
    int i = -1;
    EXPECT_TRUE(item->ReadInteger(QStringLiteral("hex"), i));
    EXPECT_EQ(i, 255);
    EXPECT_TRUE(item->ReadInteger(QStringLiteral("Bad"), i));
    EXPECT_EQ(i, 0);
    bool b = false;
    EXPECT_TRUE(item->ReadBool(QStringLiteral("Yes"), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(item->ReadBool(QStringLiteral("No"), b));
    EXPECT_FALSE(b);

    // The pointer is preset to a non-null address so the test can tell that ReadImage overwrote
    // it; it is only compared, never dereferenced.
    const QImage* img = reinterpret_cast<const QImage*>(1);
    EXPECT_TRUE(item->ReadImage(QStringLiteral("Pic"), img));
    EXPECT_NE(img, nullptr);
    // An attribute naming a file absent from the package still reads, and yields a null image.
    EXPECT_TRUE(item->ReadImage(QStringLiteral("NoPic"), img)) << "an unknown file still reads";
    EXPECT_EQ(img, nullptr);

    // ReadList clears the list first, so "old" is gone. Element and attribute names match
    // regardless of case. A later "a" replaces the earlier value, an empty value removes "b", "c"
    // without a value is not added, and Other elements are ignored. Only a = 3 remains.
    TNameValueList list{{QStringLiteral("old"), QStringLiteral("x")}};
    item->ReadList(QStringLiteral("row"), QStringLiteral("key"), list, QStringLiteral("VALUE"));
    EXPECT_EQ(list, (TNameValueList{{QStringLiteral("a"), QStringLiteral("3")}}));

    QRgb c = 0;
    // ReadColor applies the current tint: with tint 0x000000FF, black stays 0xFF000000 and grey
    // 0xFF808080 reads as 0xFFFF0101.
    manager.SelectSkin(0, 0, false, true, 0x000000FF);
    EXPECT_TRUE(item->ReadColor(QStringLiteral("Black"), c));
    EXPECT_EQ(c, 0xFF000000u);
    EXPECT_TRUE(item->ReadColor(QStringLiteral("Grey"), c));
    EXPECT_EQ(c, 0xFFFF0101u);

    // An item over a null node reports every read as failed.
    const TSkinItem empty(&manager, pugi::xml_node());
    QString s;
    EXPECT_FALSE(empty.ReadString(QStringLiteral("Four"), s));
}

// Leading blanks and a sign are accepted; trailing blanks are not. "$", "x" and "0X" introduce
// hex, also after a minus sign. $FF000000 wraps to a negative int. Empty, non-numeric, a lone "$"
// and anything outside 32 bits give 0, while -2147483648 and 2147483647 are kept.
TEST(SkinStrToInt, Forms) {
    struct Case {
        const char* text;
        int value;
    };
    for (const Case c :
         {Case{"12", 12}, Case{"  12", 12}, Case{"-5", -5}, Case{"+7", 7}, Case{"$FF", 255}, Case{"x1A", 26},
          Case{"0X1a", 26}, Case{"-$10", -16}, Case{"$FF000000", static_cast<int>(0xFF000000u)}, Case{"", 0},
          Case{"abc", 0}, Case{"12 ", 0}, Case{"$", 0}, Case{"2147483647", 2147483647},
          Case{"-2147483648", static_cast<int>(0x80000000u)}, Case{"2147483648", 0},
          Case{"99999999999999999999", 0}, Case{"$1FFFFFFFF", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SkinStrToInt(QString::fromLatin1(c.text)), c.value);
    }
}

// AddSkin reads only the head, so these packages are accepted. SelectSkin then throws ESkinError,
// whose text names the package, SkinResDef.xml and the faulty line in the message's line format.
// The skin in use keeps serving items and images.
TEST_F(SkinManagerTest, DocumentsThatAreNotWellFormedAreRefusedNamingPackageAndLine) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("good.zip"), kDocument)));
    manager.SelectSkin(0, 0, false, false, 0);
    struct Case {
        const char* name;
        QByteArray doc;
        int line; // worked out by hand: where the fault is
    };
    const Case cases[] = {
        {"undefined entity", "<skin version=\"6\">\n<Common>\n<Probe A=\"&nope;\"/>\n</Common></skin>", 3},
        {"external entity in an attribute",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE skin [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>\n"
         "<skin version=\"6\"><Common>\n<Probe A=\"&ext;\"/></Common></skin>",
         4},
        {"duplicate attribute", "<skin version=\"6\">\n<Common>\n<Probe A=\"1\" A=\"2\"/>\n</Common></skin>",
         3},
        {"entity expansion",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE skin [\n"
         "  <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
         "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
         "  <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
         "]>\n<skin version=\"6\"><Common><Probe Laugh=\"&c;\"/></Common></skin>",
         7},
        {"unclosed element", "<skin version=\"6\"><Common>\n<unclosed", 2},
    };
    // good.zip sits at index 0, so each bad package appended takes the next index, starting at 1.
    int index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("bad%1.zip").arg(index);
        ASSERT_TRUE(manager.AddSkin(MakeZipSkin(name, c.doc))) << "the head alone is fine";
        try {
            manager.SelectSkin(index, 0, false, false, 0);
            ADD_FAILURE() << "accepted";
        } catch (const ESkinError& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(name)) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("SkinResDef.xml"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral(u"第 %1 行").arg(c.line))) << text.toStdString();
        }
        EXPECT_EQ(manager.SkinIndex(), 0) << "the skin in use stays";
        EXPECT_NE(manager.FindCommonItem(QStringLiteral("TQelButton")), nullptr);
        EXPECT_NE(manager.GetImage(QStringLiteral("dot.png"), false), nullptr);
        ++index;
    }
}

// One byte past kMaxSkinDocumentBytes of padding, plus the markup, exceeds the limit. Both the zip
// at index 0 and the folder at index 1 are refused on selection with a message mentioning 2 MB.
// Since nothing was selected before, CurrentSkin stays null.
TEST_F(SkinManagerTest, OversizedDocumentIsRefusedBeforeParsing) {
    QByteArray doc = "<skin version=\"6\"><Common><Probe A=\"";
    doc += QByteArray(kMaxSkinDocumentBytes, 'x');
    doc += "\"/></Common></skin>";
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("huge.zip"), doc)));
    const QString folder = dir.filePath(QStringLiteral("HugeFolder"));
    ASSERT_TRUE(skintest::WriteFile(folder + "/SkinResDef.xml", doc));
    ASSERT_TRUE(manager.AddSkin(folder));
    for (int i : {0, 1}) {
        try {
            manager.SelectSkin(i, 0, false, false, 0);
            ADD_FAILURE() << "accepted " << i;
        } catch (const ESkinError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("2 MB"))) << e.what();
        }
        EXPECT_EQ(manager.CurrentSkin(), nullptr);
    }
}

// Member names are recognised regardless of case. LoadImages leaves out both the definition and
// the preview, so only a.png is listed. The preview holds PNG bytes under a .JPG name and still
// decodes.
TEST_F(SkinManagerTest, ZipPackageSkipsDefinitionAndPreviewInAnyCase) {
    const QString path = dir.filePath(QStringLiteral("case.zip"));
    ASSERT_TRUE(
        skintest::WriteFile(path, skintest::Zip({{"skinresdef.xml", "<skin version=\"6\"/>"},
                                                 {"PREVIEW.JPG", skintest::PngBytes(3, 3, 0xFF112233)},
                                                 {"a.png", skintest::PngBytes(1, 1, 0xFF000000)}})));
    ASSERT_TRUE(manager.AddSkin(path));
    EXPECT_FALSE(manager.Skins(0)->Preview.isNull()) << "the preview is found in any letter case";
    TSkinImageList images;
    manager.Skins(0)->LoadImages(images);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].first, QStringLiteral("a.png"));
}

TEST_F(SkinManagerTest, DamagedImageMemberIsReportedNamingPackageAndMember) {
    const QString path = dir.filePath(QStringLiteral("crc.zip"));
    QByteArray archive = skintest::Zip(
        {{"SkinResDef.xml", "<skin version=\"6\"/>"}, {"pic.png", skintest::PngBytes(30, 30, 0xFF102030)}});
    // The XOR lands 12 bytes past the member name, in the picture's stored data. AddSkin does not
    // read that data, so it succeeds, and the damage surfaces on selection.
    archive[archive.indexOf("pic.png") + 12] ^= 0x5A;
    ASSERT_TRUE(skintest::WriteFile(path, archive));
    ASSERT_TRUE(manager.AddSkin(path));
    try {
        manager.SelectSkin(0, 0, false, false, 0);
        ADD_FAILURE() << "accepted";
    } catch (const ESkinError& e) {
        const QString text = QString::fromUtf8(e.what());
        // The message names the package path with native separators, plus the damaged member, as
        // one complete sentence.
        EXPECT_EQ(text, QStringLiteral(u"皮肤包“%1”中的文件“pic.png”已损坏，无法加载这个皮肤。")
                            .arg(QDir::toNativeSeparators(path)));
    }
    EXPECT_EQ(manager.GetImage(QStringLiteral("pic.png"), false), nullptr);
    EXPECT_EQ(manager.CurrentSkin(), nullptr) << "nothing was switched to";
}

// A folder needs no Preview.jpg. A trailing slash names the same package, so IsSkinLoaded is true
// and AddFolderSkin refuses the duplicate. Images are found whatever the letter case of the file
// on disk.
TEST_F(SkinManagerTest, FolderPackages) {
    const QString folder = dir.filePath(QStringLiteral("Folder"));
    ASSERT_TRUE(skintest::WriteFile(folder + "/SkinResDef.xml", kDocument));
    ASSERT_TRUE(skintest::WriteFile(folder + "/Dot.PNG", skintest::PngBytes(2, 2, 0xFF4080C0)));
    ASSERT_TRUE(manager.AddSkin(folder)) << "no Preview.jpg is no reason to refuse";
    EXPECT_TRUE(manager.Skins(0)->Preview.isNull());
    EXPECT_TRUE(manager.IsSkinLoaded(folder + "/"));
    EXPECT_FALSE(manager.AddFolderSkin(folder + "/"));
    manager.SelectSkin(0, 0, false, false, 0);
    EXPECT_NE(manager.GetImage(QStringLiteral("dot.png"), false), nullptr) << "names as found, any case";
    EXPECT_NE(manager.FindCommonItem(QStringLiteral("TQelButton")), nullptr);

    // A folder of the package's own is skipped without a word.
    ASSERT_TRUE(skintest::WriteFile(folder + "/sub/notes.txt", "drawn by hand"));
    // A forced reload must skip a subfolder with a non-image file and not throw.
    EXPECT_NO_THROW(manager.SelectSkin(0, 0, true, false, 0));
    EXPECT_NE(manager.GetImage(QStringLiteral("dot.png"), false), nullptr);
}

TEST_F(SkinManagerTest, TemplateListsEveryRegisteredComponent) {
    // Answers QM_SKINSCHEMA by filling TSkinSchemaInfo. Result 0 leaves the widget and its
    // children out of the template. Schema has no Q_OBJECT, so ClassName gives QWidget, and
    // btnGo's common name becomes "QWidgetbtn".
    struct Schema : QWidget {
        explicit Schema(QWidget* parent = nullptr) : QWidget(parent) {}
        QStringList attrs;
        bool answer = true;
        bool event(QEvent* e) override {
            if (e->type() == static_cast<QEvent::Type>(QM_SKINSCHEMA)) {
                auto* m = static_cast<TQelMessageEvent*>(e);
                TSkinSchemaInfo* info = m->SchemaInfo();
                info->Name = objectName();
                info->CommonName = TSkinManager::ClassName(this) + objectName().left(3);
                info->Attributes = attrs;
                // Only a top-level window reports no position, so the form gets no Position
                // attribute while its children do.
                info->HasPosition = !isWindow();
                m->Result = answer ? 1 : 0;
                return true;
            }
            return QWidget::event(e);
        }
    };
    Schema form;
    form.setObjectName(QStringLiteral("frmMain"));
    form.attrs = {QStringLiteral("Image"), QStringLiteral("Margins")};
    Schema button(&form);
    button.setObjectName(QStringLiteral("btnGo"));
    button.attrs = {QStringLiteral("FontColor")};
    Schema aligned(&form);
    aligned.setObjectName(QStringLiteral("pnlTop"));
    // A non-zero Align property makes the template omit Anchors for that control.
    aligned.setProperty("Align", 1);
    Schema silent(&form);
    silent.setObjectName(QStringLiteral("skipMe"));
    silent.answer = false;
    Schema child(&silent);
    child.setObjectName(QStringLiteral("hidden"));
    TQelImageList images(&form);
    images.setObjectName(QStringLiteral("img"));
    // Only the form is registered; the template walks its child widgets from there.
    manager.Register(&form, false);

    const QString file = dir.filePath(QStringLiteral("RingMaker_Skin.xml"));
    ASSERT_TRUE(manager.SaveSkinTemplate(file));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.toUtf8().constData()));
    const pugi::xml_node root = doc.child("Skin");
    // Attributes in the template carry a single space as their value. Children list Position
    // first, then Anchors, then the attributes they reported. Normal and Mini both hold the tree,
    // image lists get Width and a Common Images element, and the file passes ReadSkinHeader.
    EXPECT_STREQ(root.attribute("version").value(), "6");
    EXPECT_STREQ(root.attribute("name").value(), " ");
    const pugi::xml_node form2 = root.child("Normal").child("frmMain");
    ASSERT_TRUE(form2);
    EXPECT_FALSE(form2.attribute("Position")) << "no position asked";
    EXPECT_STREQ(form2.attribute("Margins").value(), " ");
    const pugi::xml_node btn = form2.child("btnGo");
    ASSERT_TRUE(btn);
    EXPECT_STREQ(btn.first_attribute().name(), "Position");
    EXPECT_STREQ(btn.first_attribute().next_attribute().name(), "Anchors");
    EXPECT_STREQ(btn.last_attribute().name(), "FontColor");
    EXPECT_FALSE(form2.child("pnlTop").attribute("Anchors")) << "aligned controls keep no anchors";
    EXPECT_FALSE(form2.child("skipMe"));
    EXPECT_FALSE(form2.find_child([](pugi::xml_node n) { return std::string(n.name()) == "hidden"; }));
    ASSERT_TRUE(form2.child("img"));
    EXPECT_STREQ(form2.child("img").attribute("Width").value(), " ");
    EXPECT_TRUE(root.child("Common").child("Images"));
    EXPECT_STREQ(root.child("Common").child("QWidgetbtn").attribute("FontColor").value(), " ");
    EXPECT_TRUE(root.child("Mini").child("frmMain").child("btnGo"));
    // The template is itself a loadable skin document.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(TSkinManager::ReadSkinHeader(f), nullptr);
}

TEST_F(SkinManagerTest, ImageListTakesItsPicturesFromCommon) {
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), kDocument)));
    TQelImageList list;
    list.setObjectName(QStringLiteral("img"));
    // SetImages keeps names sorted regardless of case, giving Cart, Gone, new, NoFile.
    list.SetImages(
        {QStringLiteral("new"), QStringLiteral("Cart"), QStringLiteral("Gone"), QStringLiteral("NoFile")});
    EXPECT_EQ(list.Images(), (QStringList{QStringLiteral("Cart"), QStringLiteral("Gone"),
                                          QStringLiteral("new"), QStringLiteral("NoFile")}));
    manager.Register(&list, false);
    // Registration plus a skin switch fills the list from Common's img element: size 12 x 14,
    // pictures untinted even with tint on, and Find matching names regardless of case. Names whose
    // file is missing, emptied or unknown give null.
    manager.SelectSkin(0, 0, false, true, 0x000000FF);
    EXPECT_EQ(list.ImageWidth(), 12);
    EXPECT_EQ(list.ImageHeight(), 14);
    const QImage* cart = list.Find(QStringLiteral("CART"));
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->pixel(0, 0), 0xFF4080C0u) << "untinted";
    EXPECT_EQ(list.Find(QStringLiteral("New")), nullptr) << "file not in the package";
    EXPECT_EQ(list.Find(QStringLiteral("Gone")), nullptr) << "an empty value removed the pair";
    EXPECT_EQ(list.Find(QStringLiteral("NoFile")), nullptr);
    EXPECT_EQ(list.Find(QStringLiteral("Unknown")), nullptr);

    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // The 2x2 picture is scaled into 12 x 14 at (3,2), covering x 3..14 and y 2..15. So (14,15) is
    // painted and (15,15) stays transparent.
    list.Draw(p, QStringLiteral("cart"), 3, 2);
    p.end();
    EXPECT_EQ(canvas.pixel(3, 2), 0xFF4080C0u);
    EXPECT_EQ(canvas.pixel(14, 15), 0xFF4080C0u);
    EXPECT_EQ(qAlpha(canvas.pixel(15, 15)), 0) << "scaled into 12 x 14";
}

TEST_F(SkinManagerTest, ImageListWithoutASenderAsksTheGlobalManager) {
    // A skin message that names no manager means the program's one, for image lists as for controls.
    ASSERT_TRUE(SkinManager()->AddSkin(MakeZipSkin(QStringLiteral("g.zip"), kDocument)));
    SkinManager()->SelectSkin(0, 0, false, false, 0);
    TQelImageList list;
    list.setObjectName(QStringLiteral("img"));
    list.SetImages({QStringLiteral("Cart")});
    // WParam 0 names no manager, so the list falls back to SkinManager(); LParam 1 asks for a full
    // reload.
    SendQelMessage(&list, QM_SKINCHANGED, 0, 1);
    EXPECT_EQ(list.ImageWidth(), 12);
    ASSERT_NE(list.Find(QStringLiteral("Cart")), nullptr);
    EXPECT_EQ(list.Find(QStringLiteral("Cart"))->pixel(0, 0), 0xFF4080C0u);
    // Frees the global manager so later tests start without it.
    FreeSkinManager();
}

TEST(SkinManagerSingleton, CreatedOnFirstUseFreedWithItsFinalizationLine) {
    // Enables the debug category the manager logs to, so its finalization line reaches the
    // handler.
    QLoggingCategory::setFilterRules(QStringLiteral("vorntone.debug.debug=true"));
    // Static because a capture-less lambda is needed to convert to the QtMessageHandler function
    // pointer.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    TSkinManager* first = SkinManager();
    EXPECT_EQ(SkinManager(), first);
    FreeSkinManager();
    // The second free logs nothing, so exactly one line is captured. Afterwards SkinManager()
    // creates a new instance, which is freed again.
    FreeSkinManager(); // nothing left to free
    qInstallMessageHandler(old);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(lines, QStringList{QStringLiteral("uQelSkins Finalization")});
    EXPECT_NE(SkinManager(), nullptr);
    FreeSkinManager();
}

TEST(DecodeSkinImage, RefusesWhatDoesNotDecodeOrClaimsAnEnormousSize) {
    // A PNG header claiming 100000 x 100000 pixels, and nothing after it.
    QByteArray ihdr("IHDR");
    // Width and height are written big-endian, most significant byte first.
    for (uint32_t v : {100000u, 100000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>((v >> shift) & 0xFF);
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += ihdr;
    // The chunk's CRC is computed over its type and data, so the header is well-formed and refusal
    // has to rest on the claimed size and missing data.
    const uint32_t crc = ZipCrc32(ihdr.constData(), static_cast<size_t>(ihdr.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>((crc >> shift) & 0xFF);
    // A huge claimed size, non-image bytes and empty input all give a null image, while a small
    // real PNG decodes.
    EXPECT_TRUE(DecodeSkinImage(png).isNull());
    EXPECT_TRUE(DecodeSkinImage("not an image at all").isNull());
    EXPECT_TRUE(DecodeSkinImage(QByteArray()).isNull());
    EXPECT_FALSE(DecodeSkinImage(skintest::PngBytes(3, 2, 0xFF000000)).isNull());
}

#include "SkinManagerTest.moc"

// Of the five reads, "12px" yields 0, "1,2,x,4" fails and "sideways" still returns true; each of
// the three logs one line. The valid integer and rectangle log nothing. Every line names the
// element path and attribute joined by backslashes.
TEST_F(SkinManagerTest, AttributesThatDoNotReadAreLoggedWithTheirElementPath) {
    const QByteArray doc = R"(<skin version="6"><Normal><frmMain><btnOk Size="12px" Position="1,2,x,4"
        Anchors="sideways" Good="$10" Box="1,2,3,4"/></frmMain></Normal></skin>)";
    ASSERT_TRUE(manager.AddSkin(MakeZipSkin(QStringLiteral("a.zip"), doc)));
    manager.SelectSkin(0, 0, false, false, 0);
    const pugi::xml_node node = manager.FindNodeByPath(QStringLiteral("Normal\\frmMain\\btnOk"));
    ASSERT_TRUE(node);
    // The item is built straight over the node, so its log lines take the path from the node
    // itself.
    const TSkinItem item(&manager, node);
    static QStringList lines;
    lines.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    int i = 0;
    TSkinRect r;
    TAnchors a = 0;
    EXPECT_TRUE(item.ReadInteger(QStringLiteral("Size"), i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(item.ReadRect(QStringLiteral("Position"), r)) << "not four integers";
    EXPECT_TRUE(item.ReadAnchors(QStringLiteral("Anchors"), a));
    EXPECT_TRUE(item.ReadInteger(QStringLiteral("Good"), i));
    EXPECT_TRUE(item.ReadRect(QStringLiteral("Box"), r));
    qInstallMessageHandler(old);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Normal\\frmMain\\btnOk\\Size"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Normal\\frmMain\\btnOk\\Position")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Normal\\frmMain\\btnOk\\Anchors")))
        << lines[2].toStdString();
}

TEST_F(SkinManagerTest, ImagesNamedInGbkByAChineseLocaleArchiverAreFound) {
    const QString path = dir.filePath(QStringLiteral("gbk.zip"));
    // "按钮.png" in GBK, no UTF-8 flag; the document names it in UTF-8 as every document does.
    ASSERT_TRUE(skintest::WriteFile(
        path, skintest::Zip({{"SkinResDef.xml", "<skin version=\"6\"><Common><TQelButton Image=\"按钮.png\"/>"
                                                "</Common></skin>"},
                             {"\xB0\xB4\xC5\xA5.png", skintest::PngBytes(4, 4, 0xFF336699)}})));
    // The member name is not UTF-8 and carries no UTF-8 flag, yet ReadImage must find the image
    // that the UTF-8 document names.
    ASSERT_TRUE(manager.AddSkin(path));
    manager.SelectSkin(0, 0, false, false, 0);
    const auto item = manager.FindCommonItem(QStringLiteral("TQelButton"));
    ASSERT_NE(item, nullptr);
    const QImage* image = nullptr;
    ASSERT_TRUE(item->ReadImage(QStringLiteral("Image"), image));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel(1, 1), 0xFF336699u);
}
