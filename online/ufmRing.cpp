/*
 * Turns the ring service's list (lines of semicolon-separated fields, quotes allowed) into
 * TRingSearchResultItem rows and captions without invisible characters. TLoadHotRingThr fetches
 * the list on its own thread with retries, hands the text to the main thread through OnFillList
 * and ends with OnDone or OnFail, both run on the main thread and dropped once stopped. TfmRing
 * keeps one current loader, parks stopped ones until their threads end, fills a tree list whose
 * nodes each point to a heap item, draws each row with cart, caption and badge, and opens the
 * row's address from the HotSell template on a click or Enter.
 */
#include "online/ufmRing.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "controls/QelAccessible.h"
#include "controls/uQelScrollBar.h"
#include "controls/uQelTreeList.h"
#include "online/HttpClient.h"
#include "online/ufrmSendToMobile.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/MainThread.h"
#include "platform/Settings.h"
#include "skin/uQelGraphic.h"
#include "skin/uQelImage.h"

// A field may start with a quote, inside which "" stands for one quote; text after the closing
// quote up to the next ';' is appended. E.g. "a;b"x;c gives a;bx and c; an empty line gives one
// empty field, and an unclosed quote takes the rest of the line.
QStringList SplitRingListLine(const QString& line) {
    QStringList fields;
    qsizetype pos = 0;
    const qsizetype n = line.size();
    for (;;) {
        QString field;
        if (pos < n && line[pos] == u'"') {
            ++pos;
            while (pos < n) {
                if (line[pos] == u'"') {
                    if (pos + 1 < n && line[pos + 1] == u'"') {
                        field += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos; // the closing quote
                    break;
                }
                field += line[pos++];
            }
        }
        const qsizetype end = line.indexOf(u';', pos);
        field += line.mid(pos, (end < 0 ? n : end) - pos);
        fields.append(field);
        if (end < 0) break;
        pos = end + 1;
    }
    return fields;
}

namespace {
int NumberOr(const QString& field, int fallback) {
    bool ok = false;
    const int v = field.toInt(&ok, 10);
    return ok ? v : fallback;
}

// Characters that show nothing themselves, in every plane: controls and format characters (among
// them tag characters and musical beam and slur marks), line and paragraph separators, direction
// marks, the other default-ignorable ones (fillers, the grapheme joiner, the plane-14 block),
// noncharacters and surrogates left unpaired. Variation selectors stay: they choose the glyph of
// the character before them.
bool Garbles(char32_t u) {
    // Controls, format characters and surrogate code points are dropped by category; the table
    // adds default-ignorable and noncharacter ranges the categories miss.
    const QChar::Category category = QChar::category(u);
    if (category == QChar::Other_Control || category == QChar::Other_Format ||
        category == QChar::Other_Surrogate)
        return true;
    static constexpr char32_t kRanges[][2] = {
        {0x034F, 0x034F}, {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x2028, 0x202E},
        {0x2060, 0x206F}, {0x3164, 0x3164},   {0xFDD0, 0xFDEF},   {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFF8}, {0xE0000, 0xE00FF}, {0xE01F0, 0xE0FFF},
    };
    for (const auto& r : kRanges)
        if (u >= r[0] && u <= r[1]) return true;
    // E.g. U+1FFFE and U+10FFFF both have their low 16 bits at FFFE or FFFF.
    return (u & 0xFFFE) == 0xFFFE; // U+FFFE, U+FFFF and their likes in every plane
}

QString Clean(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t u = text[i].unicode();
        qsizetype n = 1;
        // Only a well-formed pair is read as one code point; a lone surrogate is judged by itself,
        // falls into the surrogate category and is dropped.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        }
        if (!Garbles(u)) out.append(text.constData() + i, n);
        i += n;
    }
    return out;
}
} // namespace

// Reads line by line until maxRows items are made; a line with fewer than six fields, a blank one
// among them, is skipped without counting.
QList<TRingSearchResultItem> ParseRingList(const QString& text, int maxRows) {
    QList<TRingSearchResultItem> items;
    qsizetype pos = 0;
    while (pos < text.size() && items.size() < maxRows) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == u'\r') {
            ++pos;
            if (pos < text.size() && text[pos] == u'\n') ++pos; // CR LF is one line end
        } else if (pos < text.size()) {
            ++pos;
        }
        const QStringList f = SplitRingListLine(line);
        if (f.size() < 6) continue;
        // The fourth field falls back to 5 and the fifth to 0 when not a decimal number; the sixth
        // is a flag, true for any nonzero number.
        items.append({f[0], f[1], f[2], NumberOr(f[3], 5), NumberOr(f[4], 0), NumberOr(f[5], 0) != 0});
    }
    return items;
}

QString RingCaption(const TRingSearchResultItem& item) {
    const QString singer = Clean(item.Singer);
    const QString song = Clean(item.Song);
    // E.g. "A - B"; with one side empty after cleaning only the other shows, and with both empty
    // the caption is empty.
    if (!singer.isEmpty() && !song.isEmpty()) return QStringLiteral("%1 - %2").arg(singer, song);
    return singer + song;
}

QString HotSellAddress(const QString& programFolder, const TRingSearchResultItem& item,
                       const QString& caption) {
    // The id and the caption come from the service's list: encoded, they can only fill their own
    // place in the address.
    const QList<QByteArray> values{UrlEncode(platform::ToGbk(item.Id)), UrlEncode(platform::ToGbk(caption)),
                                   "0", QByteArray::number(item.PageArg)};
    QByteArray address;
    QString error;
    if (!platform::FillTemplate(platform::ReadSetting(programFolder, "HotSell"), values, address, error)) {
        platform::DebugOutput(error);
        return QString();
    }
    return platform::FromGbk(address);
}

// ---------------------------------------------------------------------------------------------

TLoadHotRingThr::TLoadHotRingThr(const QByteArray& address)
    : Address(address), http_(std::make_unique<THttpClient>()) {}

// On the main thread the worker may be waiting in RunOnMainThreadAndWait for the main thread, so
// the main thread runs those hand-offs until finished_ is set before joining; a plain join could
// wait forever.
TLoadHotRingThr::~TLoadHotRingThr() {
    Stop();
    if (!thread_.joinable()) return;
    if (platform::IsMainThread()) platform::WaitRunningHandOffs([this] { return finished_.load(); });
    thread_.join();
}

void TLoadHotRingThr::Start() {
    // A loader runs once: no second thread, and none after Stop.
    if (thread_.joinable() || stopped_) return;
    thread_ = std::thread([this] { Execute(); });
}

void TLoadHotRingThr::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex the worker waits with, so a worker between its check and its wait
        // cannot miss the wake; Abort ends a transfer already under way.
        stopped_ = true;
    }
    wake_.notify_all();
    http_->Abort();
}

void TLoadHotRingThr::Notify(const std::function<void()>& fn) {
    platform::RunOnMainThreadAndWait([this, fn] {
        // stopped_ is read on the main thread when the call runs, so a loader stopped after
        // queueing it never calls back.
        if (!stopped_) fn();
    });
}

bool TLoadHotRingThr::Fetch() {
    QByteArray body;
    long status = 0;
    if (!http_->Get(Address, body, status)) {
        platform::DebugOutput(QStringLiteral("ring list: %1").arg(http_->Error()));
        return false;
    }
    // A final status other than 200, e.g. 204, ends the attempts as a success that leaves the list
    // as it was.
    if (status != 200) return true; // answered without an error, but nothing to show
    Text = QString::fromUtf8(body);
    bool filled = true;
    // Notify waits for the main thread, so filled stays valid while the call writes it; an
    // exception from OnFillList makes this attempt a failure to be retried.
    Notify([this, &filled] {
        try {
            if (OnFillList) OnFillList(this, Text);
        } catch (...) {
            filled = false;
        }
    });
    return filled;
}

void TLoadHotRingThr::Execute() {
    bool ok = false;
    if (!Address.isEmpty()) {
        while (!stopped_) {
            ++attempts_;
            ok = Fetch();
            // Stops on success or after MaxAttempts tries; between tries it waits RetryDelayMs,
            // cut short by Stop.
            if (ok || attempts_ >= MaxAttempts) break;
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(RetryDelayMs), [this] { return stopped_.load(); });
        }
    }
    // Reported once at the end, also after Stop, when Notify drops it.
    Notify([this, ok] {
        if (ok && OnDone) OnDone(this);
        if (!ok && OnFail) OnFail(this);
    });
    // Set after the last hand-off; the wake lets a destructor waiting on the main thread see it.
    finished_ = true;
    platform::WakeMainThreadWaiters();
}

// ---------------------------------------------------------------------------------------------

namespace {
const QString kShopcart = QStringLiteral("ItemShopcart");
const QString kListNew = QStringLiteral("ListNew");

// A node's Data holds a heap TRingSearchResultItem made by FillList and deleted by ClearList.
TRingSearchResultItem* ItemOf(const TQelTreeNode* node) {
    return node ? static_cast<TRingSearchResultItem*>(node->Data) : nullptr;
}
} // namespace

TfmRing::TfmRing(QWidget* parent, const QString& programFolder)
    : QWidget(parent), programFolder_(programFolder) {
    setObjectName(QStringLiteral("fmRing"));
    resize(320, 258);
    img = new TQelImageList(this);
    img->setObjectName(QStringLiteral("img"));
    img->SetImages({kShopcart, kListNew});
    sb = new TQelScrollBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    lbRing = new TQelTreeList(this);
    lbRing->setObjectName(QStringLiteral("lbRing"));
    lbRing->SetShowButtons(false);
    lbRing->SetShowLines(false);
    lbRing->SetShowCheck(false);
    lbRing->SetImages(img);
    lbRing->SetVScrollBar(sb);
    lbRing->OnDrawNode = [this](QObject*, QPainter& g, const QRect& r, TQelTreeNode* node, int index, int,
                                TDirectState state) { lbRingDrawNode(g, r, node, index, state); };
    lbRing->OnEmptyPaint = [this](QPainter& g) { lbRingEmptyPaint(g); };
    lbRing->OnIndexChanged = [this](QObject*) { lbRingIndexChanged(); };
    // The arrows only move through the rows; Enter opens the chosen one, as a click does.
    lbRing->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers mods) {
        // Only an unmodified Return or Enter opens the page; the key is left as it is.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) OpenRingPage();
    };
    SetAccessibleRowDescription(lbRing, tr("按回车打开这首铃声的页面"));
    sb->SetAutoVisible(true);
    sb->hide();
    // The bar shows itself once the list outgrows the frame: the list then makes room for it.
    sb->installEventFilter(this);
    sb->raise();
    mr = new TMessageRedirector(this);
    mr->SetCommonName(QStringLiteral("Frame"));
    mr->SetAttached(this);
}

TfmRing::~TfmRing() {
    // The items go before the list is destroyed. Resetting the loader runs its destructor, which
    // waits for its thread, and clearing stopped_ waits for every parked loader in the same way.
    ClearList();
    if (loader_) loader_->Stop();
    loader_.reset();
    stopped_.clear();
}

void TfmRing::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayOut();
}

bool TfmRing::eventFilter(QObject* watched, QEvent* e) {
    if (watched == sb && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent)) LayOut();
    return QWidget::eventFilter(watched, e);
}

void TfmRing::LayOut() {
    // The list is narrowed by the bar's width only while the bar is visible; the bar stays at the
    // right edge either way.
    const int w = sb->isVisibleTo(this) ? width() - sb->width() : width();
    lbRing->setGeometry(0, 0, w, height());
    sb->setGeometry(width() - sb->width(), 0, sb->width(), height());
}

void TfmRing::ReleaseFinishedLoaders() {
    // Only finished loaders are destroyed, so their destructors have no thread left to wait for.
    std::erase_if(stopped_, [](const std::unique_ptr<TLoadHotRingThr>& l) { return l->Finished(); });
}

void TfmRing::LoadHotRings(const QByteArray& address) {
    // The loader before this one may still be under way: stopped, it neither fills the list nor
    // reports, and its thread is let go once it has ended, without the window waiting for it.
    ReleaseFinishedLoaders();
    // The replaced loader is stopped and parked, not destroyed, so the window does not wait for
    // its thread now.
    if (loader_) {
        loader_->Stop();
        stopped_.push_back(std::move(loader_));
    }
    loader_ = std::make_unique<TLoadHotRingThr>(address);
    loader_->OnFillList = [this](TLoadHotRingThr*, const QString& text) { FillList(text); };
    loader_->OnDone = [this](TLoadHotRingThr*) { LoadDone(); };
    loader_->OnFail = [this](TLoadHotRingThr*) { LoadFailed(); };
    loader_->Start();
}

void TfmRing::LoadDone() {
    // LoadState 0 shows "loading", 1 "no data" while the list is empty, 2 "failed", as
    // lbRingEmptyPaint maps them.
    LoadState = 1;
    lbRing->update();
    ReleaseFinishedLoaders();
}

void TfmRing::LoadFailed() {
    LoadState = 2;
    lbRing->update();
    ReleaseFinishedLoaders();
}

void TfmRing::FillList(const QString& text) {
    // An empty reply keeps the list that is shown.
    if (text.isEmpty()) return;
    lbRing->BeginUpdate();
    // EndUpdate runs even when parsing or adding throws; the exception then reaches Fetch, which
    // counts the attempt as failed.
    struct EndUpdate {
        TQelTreeList* list;
        ~EndUpdate() { list->EndUpdate(); }
    } end{lbRing};
    ClearList();
    for (const TRingSearchResultItem& ring : ParseRingList(text)) {
        auto item = std::make_unique<TRingSearchResultItem>(ring);
        TQelTreeNode* node = lbRing->AddNode(RingCaption(ring));
        // Released only after AddNode has made the node, so an item is never without an owner.
        node->Data = item.release();
        node->SetImageName(kShopcart);
    }
}

void TfmRing::ClearList() {
    // The nodes keep only a raw pointer, so each item is deleted before Clear drops the nodes.
    for (int i = 0; i < lbRing->RootCount(); ++i) {
        TQelTreeNode* node = lbRing->Root(i);
        delete ItemOf(node);
        node->Data = nullptr;
    }
    lbRing->Clear();
}

void TfmRing::lbRingDrawNode(QPainter& g, const QRect& r, TQelTreeNode* node, int index, TDirectState state) {
    if (node->Selected) {
        lbRing->DrawSelection(g, r);
    } else {
        // Hot rows take the hot colour, others alternate by index; a fully transparent colour is
        // not filled, so the list's background shows.
        const QRgb fill = state == dsHot   ? lbRing->HotColor()
                          : index % 2 == 0 ? lbRing->BackColor1()
                                           : lbRing->BackColor2();
        if (qAlpha(fill) != 0) g.fillRect(r, QColor::fromRgba(fill));
    }
    // The cart, the caption and the badge each keep a little air around them: none touches the
    // list's edge or the next.
    constexpr int kPad = 4;
    int x = kPad;
    if (const QImage* cart = img->Find(kShopcart); cart && !cart->isNull()) {
        // The cart is centred in a 16-pixel column; e.g. a 12-pixel image starts 2 pixels into it.
        g.drawImage(r.left() + x + (16 - cart->width()) / 2, r.top() + (r.height() - cart->height()) / 2,
                    *cart);
        x += 16 + kPad;
    }
    const QSizeF text = MeasureText(lbRing->font(), node->Text);
    const QRectF textRect(r.left() + x, r.top() + (r.height() - text.height()) / 2, text.width() + 1,
                          text.height() + 1);
    DrawTextGdi(g, textRect, lbRing->font(), 0, node->Text,
                node->Selected ? lbRing->SelectFontColor() : lbRing->FontColor());
    // The badge starts after the caption's width plus one, rounded down, and the padding; e.g. a
    // caption 57.3 wide moves x by 58 + 4.
    x += static_cast<int>(std::floor(text.width() + 1)) + kPad;
    const TRingSearchResultItem* item = ItemOf(node);
    // The badge shows only for rows whose item has IsNew set and when the image list holds it.
    if (const QImage* badge = img->Find(kListNew); item && item->IsNew && badge && !badge->isNull())
        g.drawImage(r.left() + x, r.top() + (r.height() - badge->height()) / 2, *badge);
}

void TfmRing::lbRingEmptyPaint(QPainter& g) {
    const QString kStates[] = {tr("正在加载..."), tr("暂无数据"), tr("加载失败！")};
    // Clamped, so any other LoadState still picks one of the three texts.
    lbRing->SetEmptyInfo(kStates[std::clamp(LoadState, 0, 2)]);
    lbRing->DefaultEmptyPaint(g);
}

void TfmRing::lbRingIndexChanged() {
    // Arrow keys only move the selection; a page opens on a click, or on Enter through OnKeyDown.
    if (lbRing->KeyboardMove()) return;
    OpenRingPage();
}

void TfmRing::OpenRingPage() {
    TQelTreeNode* node = lbRing->CurrentNode();
    const TRingSearchResultItem* item = ItemOf(node);
    if (!item) return;
    const QString address = HotSellAddress(programFolder_, *item, node->Text);
    if (ShowWebPage) ShowWebPage(address);
}
