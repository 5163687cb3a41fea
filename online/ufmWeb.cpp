/*
 * Builds a frame whose web browser sits beneath a loading cover that holds an animation and a
 * caption, and hides that cover once the browser reports a finished document. The browser is made
 * either in the constructor or later by CreateBrowser. An address given to SetUrl before the
 * browser exists is only stored, and CreateBrowser loads it when automatic navigation is on.
 * resizeEvent keeps the browser one pixel past each edge of the frame and keeps the cover matching
 * the frame.
 */
#include "online/ufmWeb.h"

#include <QResizeEvent>

#include "controls/uQelFlash.h"
#include "controls/uQelLabel.h"
#include "controls/uQelPanel.h"
#include "online/WebBrowser.h"
#include "skin/uQelControls.h"

TfmWeb::TfmWeb(QWidget* parent, TBrowserStart start) : QWidget(parent) {
    setObjectName(QStringLiteral("fmWeb"));
    resize(320, 395);

    plLoading = new TQelPanel(this);
    plLoading->setObjectName(QStringLiteral("plLoading"));
    plLoading->SetBackColor(0xFFFFFFFF);
    plLoading->setGeometry(rect());
    plLoading->raise();

    FlashLoading = new TQelFlashControl(plLoading);
    FlashLoading->setObjectName(QStringLiteral("FlashLoading"));
    FlashLoading->setGeometry(100, 181, 32, 32);
    lbLoading = new TQelLabel(plLoading);
    lbLoading->setObjectName(QStringLiteral("lbLoading"));
    lbLoading->setGeometry(136, 190, 60, 14);
    lbLoading->SetAutoSize(true);
    lbLoading->SetCaption(QStringLiteral("Loading..."));
    // The animation shows only when its movie loads; otherwise plLoadingResize centres the caption
    // on its own.
    FlashLoading->setVisible(FlashLoading->LoadMovie(QStringLiteral("LOADING"), QStringLiteral("SWF")));
    plLoading->OnResize = [this](QObject*) { plLoadingResize(); };
    // Places the animation and caption for the frame's starting size.
    plLoadingResize();

    Skin = new TMessageRedirector(this);
    Skin->SetCommonName(QStringLiteral("Frame"));
    Skin->SetAttached(this);

    // With Later, wb stays null until CreateBrowser, and SetUrl only records the address.
    if (start == TBrowserStart::Now) CreateBrowser();
}

void TfmWeb::CreateBrowser() {
    // A second call returns here, so the frame never holds more than one browser.
    if (wb) return;
    wb = new TWebBrowser(this);
    wb->setObjectName(QStringLiteral("wb"));
    // Its own border lies outside the frame; the cover stays on top until the page is there.
    wb->setGeometry(-1, -1, width() + 2, height() + 2);
    wb->OnDocumentComplete = [this](TWebBrowser*, bool) { wbDocumentComplete(); };
    wb->stackUnder(plLoading);
    wb->show();
    // Loads an address that SetUrl stored while there was no browser yet.
    if (autoNavigate_ && !url_.isEmpty()) wb->Navigate(url_);
}

void TfmWeb::SetUrl(const QString& value) {
    if (value == url_) return;
    url_ = value;
    if (autoNavigate_ && wb) wb->Navigate(url_);
}

void TfmWeb::wbDocumentComplete() {
    plLoading->hide();
    // Lowered as well as hidden, so the cover cannot end up over the page again through stacking.
    plLoading->lower();
    FlashLoading->StopAndDeactivate();
    wb->show();
}

void TfmWeb::plLoadingResize() {
    const int w = width();
    const int top = (plLoading->height() - lbLoading->height()) / 2;
    if (!FlashLoading->isHidden()) {
        // Centres the animation and caption as one block. With the animation at x 100, a 60-wide
        // caption at x 136 and a width of 320, the block spans 96, so left is (320+100-196)/2 =
        // 112 and both move right by 12.
        const int left = (w + FlashLoading->x() - (lbLoading->x() + lbLoading->width())) / 2;
        const int shift = left - FlashLoading->x();
        FlashLoading->move(left, (plLoading->height() - FlashLoading->height()) / 2);
        lbLoading->move(lbLoading->x() + shift, top);
    } else {
        lbLoading->move((w - lbLoading->width()) / 2, top);
    }
}

void TfmWeb::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (wb) wb->setGeometry(-1, -1, width() + 2, height() + 2);
    plLoading->setGeometry(rect());
}
