#pragma once
// The recommended rings of the side panel: the list text of the ring service, its rows, and the
// worker that downloads it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "skin/uQelControls.h"

class QPainter;
class THttpClient;
class TQelImageList;
class TQelScrollBar;
class TQelTreeList;
class TQelTreeNode;

// One listed ring.
struct TRingSearchResultItem {
    QString Id;
    QString Song;
    QString Singer;
    int Spare = 5;   // stored with the ring, unused here
    int PageArg = 0; // passed on to the ring's page address
    bool IsNew = false;
};

// The fields of one list line: split at semicolons; a field that begins with a double quote runs
// to its closing quote, and a doubled quote inside stands for one.
QStringList SplitRingListLine(const QString& line);
// The rings of a list text (lines end with CR LF, CR or LF); lines of fewer than six fields are
// skipped, numbers that are not numbers take their defaults. At most maxRows rings.
QList<TRingSearchResultItem> ParseRingList(const QString& text, int maxRows = 500);
// A row's caption: "singer - song", or the one that is there. Control, format, direction-changing
// and other invisible characters from the service are left out, whatever their plane, so a name
// cannot garble the row or hide text in it.
QString RingCaption(const TRingSearchResultItem& item);

// The address of a listed ring's page: the "HotSell" template of programFolder's optionv5.ini
// filled with the ring's id, the row's caption, "0" and PageArg. Empty when the template is.
QString HotSellAddress(const QString& programFolder, const TRingSearchResultItem& item,
                       const QString& caption);

// Downloads the list once: up to MaxAttempts tries, RetryDelayMs apart, until one succeeds. Notices
// run on the main thread while the worker waits for them; a stopped loader delivers none.
class TLoadHotRingThr {
public:
    explicit TLoadHotRingThr(const QByteArray& address);
    // Stops the loader and waits for its thread, running the hand-offs it queued meanwhile.
    ~TLoadHotRingThr();
    TLoadHotRingThr(const TLoadHotRingThr&) = delete;
    TLoadHotRingThr& operator=(const TLoadHotRingThr&) = delete;

    void Start();
    // From the main thread: no more notices, no more attempts, and the fetch under way ends at once.
    void Stop();
    bool Stopped() const { return stopped_; }
    bool Finished() const { return finished_; }
    int Attempts() const { return attempts_; }

    QByteArray Address;
    QString Text; // the list as downloaded
    int MaxAttempts = 11;
    int RetryDelayMs = 1000;

    std::function<void(TLoadHotRingThr* sender, const QString& text)> OnFillList;
    std::function<void(TLoadHotRingThr* sender)> OnDone;
    std::function<void(TLoadHotRingThr* sender)> OnFail;

private:
    void Execute();
    bool Fetch();
    // Runs fn on the main thread unless the loader was stopped.
    void Notify(const std::function<void()>& fn);

    std::unique_ptr<THttpClient> http_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> attempts_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

// The side panel's frame of recommended rings: a list of rows with a cart icon, "singer - song"
// and a "new" badge; choosing a row opens that ring's page. While the list is empty it says
// whether it is loading, has nothing, or failed.
class TfmRing : public QWidget {
    Q_OBJECT
public:
    // programFolder (with a trailing '/') holds optionv5.ini ("HotSell").
    TfmRing(QWidget* parent, const QString& programFolder);
    // Empties the list and stops the loader; nothing it still had reaches the frame.
    ~TfmRing() override;

    // Starts a new download of the list; an earlier one still running is stopped and never fills it.
    void LoadHotRings(const QByteArray& address);
    void LoadDone();
    void LoadFailed();
    // Replaces the rows by the rings of text; an empty text keeps the rows.
    void FillList(const QString& text);
    void ClearList();

    void lbRingDrawNode(QPainter& g, const QRect& r, TQelTreeNode* node, int index, TDirectState state);
    void lbRingEmptyPaint(QPainter& g);
    // A row chosen by a click opens its ring's page; one reached by the arrow keys waits for Enter.
    void lbRingIndexChanged();
    // Opens the current row's ring page.
    void OpenRingPage();

    // 0 loading, 1 loaded, 2 failed.
    int LoadState = 0;
    TLoadHotRingThr* Loader() const { return loader_.get(); }
    // Shows a ring's page in the modal web window; tests put a recorder here.
    std::function<void(const QString& address)> ShowWebPage;

    TQelTreeList* lbRing = nullptr;
    TQelScrollBar* sb = nullptr;
    TQelImageList* img = nullptr;
    TMessageRedirector* mr = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The list beside the scroll bar when the bar shows, the whole frame when it does not.
    void LayOut();
    void ReleaseFinishedLoaders();

    QString programFolder_;
    std::unique_ptr<TLoadHotRingThr> loader_;
    // Stopped loaders whose threads have not ended yet; released once they have.
    std::vector<std::unique_ptr<TLoadHotRingThr>> stopped_;
};
