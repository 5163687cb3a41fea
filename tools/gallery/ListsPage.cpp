/*
 * Builds a gallery panel with a tree list of 3000 generated ring rows under a column header with
 * its own vertical scroll bar, a lone horizontal scroll bar, an image list holding cart and badge
 * images, and a web view whose page a button also opens in a separate window. The list paints
 * every row through DrawRing, which reads the Ring each node's Data points to. The rings live in a
 * heap vector freed when the list is destroyed, and drops are accepted only from the list itself.
 */
#include "tools/gallery/ListsPage.h"

#include <QPainter>
#include <QRect>
#include <QString>

#include "controls/uQelButton.h"
#include "controls/uQelHead.h"
#include "controls/uQelPanel.h"
#include "controls/uQelScrollBar.h"
#include "controls/uQelTreeList.h"
#include "online/ufmWeb.h"
#include "online/ufrmMobileRing.h"
#include "skin/uQelGraphic.h"
#include "skin/uQelImage.h"
#include "tools/gallery/GalleryWidgets.h"

namespace {

constexpr int kRows = 3000;

const char16_t* const kTitles[] = {u"夏日海风", u"晨光序曲", u"雨后花园", u"城市夜色", u"远方的信",
                                   u"星河漫步", u"青春纪念", u"午后咖啡", u"微风细雨", u"山间小路"};
const char16_t* const kSingers[] = {u"林一", u"周遥", u"陈默", u"许晴", u"乐队 Nova"};

// Row data that each node's Data points at; nodes do not own it.
struct Ring {
    QString title;
    QString singer;
    bool isNew;
};

// Rows as the recommended-ring list draws them: rank and title, singer, a cart; new rings get a badge.
void DrawRing(TQelTreeList* list, TQelImageList* images, QPainter& g, const QRect& r, TQelTreeNode* node,
              int index, int col, TDirectState state) {
    // Every node added in BuildListsPage carries a Ring pointer in Data.
    const auto* ring = static_cast<const Ring*>(node->Data);
    // Column -1 is the row background: the selection, else the hot colour on hover if it is not
    // fully transparent, else colours alternating by row index.
    if (col == -1) {
        if (node->Selected)
            list->DrawSelection(g, r);
        else if (state == dsHot && qAlpha(list->HotColor()))
            g.fillRect(r, QColor::fromRgba(list->HotColor()));
        else
            g.fillRect(r, QColor::fromRgba(index % 2 ? list->BackColor2() : list->BackColor1()));
        return;
    }
    const QRgb text = node->Selected ? list->SelectFontColor() : list->FontColor();
    const QRect cell = r.adjusted(4, 0, -4, 0);
    if (col == 0) {
        const QString caption = QStringLiteral("%1. %2").arg(index + 1).arg(ring->title);
        DrawTextGdi(g, cell, list->font(), 0, caption, text);
        if (ring->isNew && images) {
            // The badge sits 4 pixels after the caption's measured width and is centred vertically
            // in the row.
            const int x = cell.x() + TextWidth(list->font(), caption) + 4;
            if (const QImage* badge = images->Find(QStringLiteral("ListNew")))
                DrawImageSliced(g, *badge, 0, 0, badge->width(), badge->height(), badge->width(),
                                badge->height(), x, r.y() + (r.height() - badge->height()) / 2,
                                badge->width(), badge->height());
        }
    } else if (col == 1) {
        DrawTextGdi(g, cell, list->font(), 0, ring->singer, text);
    } else if (images) {
        if (const QImage* cart = images->Find(QStringLiteral("ItemShopcart")))
            DrawImageSliced(g, *cart, 0, 0, cart->width(), cart->height(), cart->width(), cart->height(),
                            r.x() + (r.width() - cart->width()) / 2,
                            r.y() + (r.height() - cart->height()) / 2, cart->width(), cart->height());
    }
}

} // namespace

QWidget* BuildListsPage(QWidget* parent, const QRect& bounds, const QString& pageFile) {
    auto* page = MakeControl<TQelPanel>(parent, "pnlLists", bounds);
    const int w = bounds.width();

    auto* head = MakeControl<TQelHeadControl>(page, "hdRings", QRect(8, 10, w - 16 - 12, 20));
    head->SetColumns({QStringLiteral(u"铃声=-1"), QStringLiteral(u"歌手=72"), QStringLiteral(u"购买=40")});
    auto* list = MakeControl<TQelTreeList>(page, "tlRings", QRect(8, 34, w - 16 - 12, 280));
    // The vertical bar sits 12 pixels wide against the list's right edge; both leave 8 pixels of
    // margin.
    auto* bar = MakeControl<TQelScrollBar>(page, "sbRings", QRect(w - 8 - 12, 34, 12, 280));
    // A horizontal bar on its own, to show the turned frames.
    auto* hbar = new TQelScrollBar(page);
    hbar->setObjectName(QStringLiteral("sbRingsH"));
    hbar->SetKind(sbHorizontal);
    hbar->setGeometry(8, 318, w - 16 - 12, 12);
    hbar->SetAutoVisible(false);
    hbar->SetParams(0, 100, 30, 20, false);
    auto* images = new TQelImageList(page);
    images->setObjectName(QStringLiteral("img"));
    images->SetImages({QStringLiteral("ItemShopcart"), QStringLiteral("ListNew")});

    list->SetShowButtons(false);
    list->SetShowLines(false);
    list->SetShowCheck(false);
    list->SetItemHeight(22);
    list->SetMultiSelect(true);
    list->SetHead(head);
    list->SetVScrollBar(bar);
    list->SetEnableDrogSource(true);
    list->SetEnableDropTarget(true);
    list->SetEmptyInfo(QStringLiteral(u"暂无推荐铃声"));
    // Only drags that start in this same list are accepted as drops.
    list->OnCheckDropSource = [list](QObject*, QObject* source, bool& accept) { accept = source == list; };
    list->OnDrawNode = [list, images](QObject*, QPainter& g, const QRect& r, TQelTreeNode* node, int index,
                                      int col, TDirectState state) {
        DrawRing(list, images, g, r, node, index, col, state);
    };
    auto* rings = new std::vector<Ring>;
    // The reserve is required: each node keeps a pointer to its element, and a reallocation during
    // the loop would leave earlier pointers dangling.
    rings->reserve(kRows);
    list->BeginUpdate();
    for (int i = 0; i < kRows; ++i) {
        rings->push_back(
            {QString::fromUtf16(kTitles[i % 10]) + (i >= 10 ? QStringLiteral(" %1").arg(i / 10) : QString()),
             QString::fromUtf16(kSingers[i % 5]), i % 7 == 0});
        list->AddNode(rings->back().title)->Data = &rings->back();
    }
    list->EndUpdate();
    // Ties the vector's lifetime to the list whose nodes point into it.
    QObject::connect(list, &QObject::destroyed, [rings] { delete rings; });
    list->SetCurrent(list->Root(2), true);

    auto* web = new TfmWeb(page);
    web->setGeometry(8, 338, w - 16, bounds.height() - 338 - 40);
    web->SetAutoNavigate(true);
    web->SetUrl(pageFile);
    auto* open = MakeControl<TQelButton>(page, "btnWebPage", QRect(8, bounds.height() - 32, 140, 24));
    open->SetCaption(QStringLiteral(u"在网页窗口中打开"));
    // Captures the path by value, so the button opens the same page the embedded view shows.
    open->OnClick = [pageFile](QObject*) { ShowWebPage(pageFile); };
    return page;
}
