/*
 * Drives the tree list's drag and drop with synthetic Qt drag events instead of a real drag loop.
 * DragScript replays an enter, the moves and then a drop or a leave against one widget. The
 * fixture builds a five-row list A to E with drop targeting on, and Row(i) assumes 18-pixel rows.
 * For drags that start inside the list, a static drag runner set with TQelTreeList::SetDragRunner
 * takes the mime data in place of the system drag and plays a script back at the list; TearDown
 * clears it. The tests check reordering, the drop callbacks for files, URLs and other lists'
 * objects, and the mark shown while hovering.
 */
#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "controls/uQelTreeList.h"
#include "tests/lists/ListFixture.h"

using namespace vt_test;

namespace {

// Delivers a drag to the list the way the drag loop does: enter, moves, then drop or leave.
struct DragScript {
    // moves must not be empty: the enter is sent at the first point and the drop at the last.
    QList<QPoint> moves;
    bool drop = true;
    void Run(QWidget* target, const QMimeData* data) const {
        QDragEnterEvent enter(moves.first(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A refused enter ends the drag as the drag loop does: no moves, no drop and no leave are
        // sent.
        if (!enter.isAccepted()) return;
        for (const QPoint& p : moves) {
            QDragMoveEvent move(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        // drop = false sends a leave instead, so a test can see the mark removed without any drop.
        if (drop) {
            QDropEvent dropEvent(QPointF(moves.last()), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropEvent);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
        }
    }
};

class TreeDragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = Window("frmDrag", QSize(220, 120));
        list = new TQelTreeList(win.get());
        list->setObjectName(QStringLiteral("tlDrag"));
        list->setGeometry(0, 0, 200, 100);
        list->SetShowButtons(false);
        list->SetShowLines(false);
        list->SetShowCheck(false);
        for (const char* t : {"A", "B", "C", "D", "E"})
            list->AddNode(QString::fromLatin1(t));
        list->SetEnableDropTarget(true);
        Register(win.get());
        Select(ListSkin());
        Show(win.get());
    }
    // The drag runner is static and shared by every list, so a lambda left in place would let
    // later tests call into a finished test's captured locals.
    void TearDown() override { TQelTreeList::SetDragRunner(nullptr); }
    QString Order() const {
        QString s;
        for (int i = 0; i < list->RootCount(); ++i)
            s += list->Root(i)->Text;
        return s;
    }
    // Centre of root row i at 18 pixels per row: Row(1) is (60, 27), Row(3) is (60, 63).
    static QPoint Row(int i) { return QPoint(60, i * 18 + 9); }
    std::unique_ptr<QWidget> win;
    TQelTreeList* list = nullptr;
};

} // namespace

TEST_F(TreeDragDropTest, DraggingOwnRowsReordersThemWithinTheList) {
    list->SetEnableDrogSource(true);
    list->OnCheckDropSource = [&](QObject*, QObject* source, bool& accept) { accept = source == list; };
    int moved = 0;
    list->OnNodeMoved = [&](QObject*) { ++moved; };
    int dropped = 0;
    list->OnDropObject = [&](QObject*, QObject*, int, int, TQelTreeNode*, TOleDragEffect) { ++dropped; };
    bool ran = false;
    TQelTreeList::SetDragRunner([&](TQelTreeList* l, QMimeData* data) {
        ran = true;
        // The runner is handed the mime data and owns it, so it is freed here once the script has
        // run.
        std::unique_ptr<QMimeData> owned(data);
        EXPECT_TRUE(data->hasFormat(TQelTreeList::ObjectMimeType()));
        // Hovering rows 1 to 3 and dropping at Row(3) puts B after D, giving ACDBE.
        DragScript{{Row(1), Row(2), Row(3)}}.Run(l, data);
    });
    ClickAt(win.get(), Row(1)); // B becomes selected; the next press on it may drag
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, Row(1));
    // A 12-pixel move with the button down on the selected row starts the drag, and the runner is
    // called before this returns, so ran can be asserted at once.
    QTest::mouseMove(win->windowHandle(), Row(1) + QPoint(0, 12));
    ASSERT_TRUE(ran);
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, Row(3));
    EXPECT_EQ(Order(), QStringLiteral("ACDBE"));
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(dropped, 0) << "an own drag only repaints on the drop";
    // After the drop, both the drag state and the mark are back to rest.
    EXPECT_EQ(list->DragState(), 0);
    EXPECT_EQ(list->DropMark(), odeNone);
}

TEST_F(TreeDragDropTest, AnUnselectedRowIsNotDraggedAndDragsNeedTheSourceFlag) {
    bool ran = false;
    TQelTreeList::SetDragRunner([&](TQelTreeList*, QMimeData* data) {
        ran = true;
        delete data;
    });
    list->SetEnableDrogSource(true);
    // Nothing is selected yet, so this press only chooses row 2 and the move does not drag.
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, Row(2));
    QTest::mouseMove(win->windowHandle(), Row(2) + QPoint(0, 12));
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, Row(2) + QPoint(0, 12));
    EXPECT_FALSE(ran);
    // The first press has already made row 2 current and selected, so this second attempt fails
    // only because the source flag is off.
    list->SetEnableDrogSource(false);
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, Row(2));
    QTest::mouseMove(win->windowHandle(), Row(2) + QPoint(0, 12));
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, Row(2) + QPoint(0, 12));
    EXPECT_FALSE(ran);
}

TEST_F(TreeDragDropTest, FilesFromAnotherProgramAreDroppedWithTargetAndMark) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral(u"夏日.mp3")), b = dir.filePath(QStringLiteral("b.wav"));
    QStringList got;
    TQelTreeNode* target = nullptr;
    TOleDragEffect mark = odeNone;
    QPoint at;
    list->OnDropFiles = [&](QObject*, const QStringList& files, int x, int y, TQelTreeNode* t,
                            TOleDragEffect m) {
        got = files;
        target = t;
        mark = m;
        at = QPoint(x, y);
    };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // y = 2*18 + 14 = 50 lies 14 pixels into row 2 (36 to 53), in its lower half, so the target is
    // Root(2) with odeBottom, and the handler gets (60, 50).
    DragScript{{Row(0), QPoint(60, 2 * 18 + 14)}}.Run(list, &data);
    EXPECT_EQ(got, (QStringList{a, b}));
    EXPECT_EQ(target, list->Root(2));
    EXPECT_EQ(mark, odeBottom);
    EXPECT_EQ(at, QPoint(60, 50));
    EXPECT_EQ(list->DropMark(), odeNone);

    // Below the last row the last root is the target; the upper half marks the top.
    got.clear();
    // Rows end at 5*18 = 90, so y = 95 is below all of them.
    DragScript{{QPoint(60, 95)}}.Run(list, &data);
    EXPECT_EQ(target, list->Root(4));
    // y = 56 is 2 pixels into row 3, in its upper half.
    DragScript{{QPoint(60, 3 * 18 + 2)}}.Run(list, &data);
    EXPECT_EQ(target, list->Root(3));
    EXPECT_EQ(mark, odeTop);

    // The check may refuse data from other programs.
    list->OnCheckDropSource = [](QObject*, QObject* source, bool& accept) {
        // Files from other programs reach the check with DropSourceFiles() as their source;
        // refusing it leaves OnDropFiles uncalled.
        accept = source != DropSourceFiles();
    };
    got.clear();
    DragScript{{Row(1)}}.Run(list, &data);
    EXPECT_TRUE(got.isEmpty());
}

TEST_F(TreeDragDropTest, UrlsAndForeignObjectsAndTheDropMarkWhileOver) {
    QString url;
    list->OnDropUrl = [&](QObject*, const QString& u, int, int, TQelTreeNode*, TOleDragEffect) { url = u; };
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("http://ring.example/hot?id=7"))});
    DragScript{{Row(1)}}.Run(list, &web);
    EXPECT_EQ(url, QStringLiteral("http://ring.example/hot?id=7"));

    // While a drag is over the list, the target row shows its mark.
    DragScript script{{Row(1) + QPoint(0, 6)}, false};
    QDragEnterEvent enter(script.moves.first(), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    QDragMoveEvent move(script.moves.first(), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &move);
    // Row(1) plus 6 is y = 33, which is 15 pixels into row 1 and in its lower half.
    EXPECT_EQ(list->DropMark(), odeBottom);
    const QImage shot = list->grab().toImage();
    // The bottom mark is drawn on row 1's last pixel row, y = 35.
    EXPECT_EQ(shot.pixel(100, 2 * 18 - 1), 0xFF000000u);
    EXPECT_EQ(shot.pixel(100, 2 * 18 - 3), 0xFFE0E8FFu); // the target row is the hot one
    QDragLeaveEvent leave;
    QApplication::sendEvent(list, &leave);
    EXPECT_EQ(list->DropMark(), odeNone);

    // An object of another list of this process, offered to the check.
    TQelTreeList other(win.get());
    QObject* checked = nullptr;
    QObject* dropped = nullptr;
    list->OnCheckDropSource = [&](QObject*, QObject* source, bool& accept) {
        checked = source;
        accept = true;
    };
    list->OnDropObject = [&](QObject*, QObject* source, int, int, TQelTreeNode*, TOleDragEffect) {
        dropped = source;
    };
    // The test takes ownership of the mime object that MakeDragData returns.
    std::unique_ptr<QMimeData> data(other.MakeDragData());
    DragScript{{Row(0)}}.Run(list, data.get());
    // The check is offered the list that made the data, not a files marker.
    EXPECT_EQ(checked, &other);
    EXPECT_EQ(dropped, &other);

    // The same block from another process is refused.
    QByteArray block = data->data(TQelTreeList::ObjectMimeType());
    block[8] = static_cast<char>(block[8] ^ 0x5A);
    QMimeData foreign;
    foreign.setData(TQelTreeList::ObjectMimeType(), block);
    dropped = nullptr;
    DragScript{{Row(0)}}.Run(list, &foreign);
    // The check still accepts any source, so the missing drop shows that the list itself turned
    // the altered block away.
    EXPECT_EQ(dropped, nullptr);
}
