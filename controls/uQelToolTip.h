#pragma once
// A balloon tool tip that tracks a screen point; the program's hint window shows through it.
#include <QPointer>
#include <QTimer>
#include <QWidget>

enum TTipIcon { ttNoneIcon, ttInformationIcon, ttWarningIcon, ttStopIcon };
enum TTipAlignment { ttaLeft, ttaCenter, ttaRight };

class TQelToolTip;

// The tip's window: a balloon (or a plain framed box) with title, icon, text and close button.
class TQelTipWindow : public QWidget {
    Q_OBJECT
public:
    explicit TQelTipWindow(TQelToolTip* tip);
    // Lays the tip out so that its tail points at (x, y).
    void Place(int x, int y);
    QRect CloseRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QSize ContentSize() const;
    TQelToolTip* tip_;
    bool tailUp_ = true;
    int tailX_ = 16;
};

class TQelToolTip : public QObject {
    Q_OBJECT
public:
    explicit TQelToolTip(QObject* parent = nullptr);
    ~TQelToolTip() override;

    QWidget* Handle() const { return window_; }
    QString Text() const { return text_; }
    void SetText(const QString& value);
    QString Title() const { return title_; }
    void SetTitle(const QString& value);
    TTipIcon ICON() const { return icon_; }
    void SetICON(TTipIcon value) { icon_ = value; }
    bool Balloon() const { return balloon_; }
    void SetBalloon(bool value) { balloon_ = value; }
    TTipAlignment Alignment() const { return alignment_; }
    void SetAlignment(TTipAlignment value) { alignment_ = value; }
    int Interval() const { return interval_; }
    void SetInterval(int value) { interval_ = value; }
    bool Absolute() const { return absolute_; }
    void SetAbsolute(bool value) { absolute_ = value; }
    bool CenterTip() const { return centerTip_; }
    void SetCenterTip(bool value) { centerTip_ = value; }
    bool Visible() const { return visible_; }
    bool ShowCloseButton() const { return showCloseButton_; }
    void SetShowCloseButton(bool value) { showCloseButton_ = value; }
    bool CanHide() const { return canHide_; }
    void SetCanHide(bool value) { canHide_ = value; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

    // Shows the tip tracking the screen point (x, y); hides itself after Interval ms when > 0.
    void Show(int x, int y);
    void Hide();
    // Whether the hide timer is running (and so how long the tip has left).
    bool TimerActive() const { return timer_.isActive(); }
    QPoint Point() const { return point_; }

private:
    friend class TQelTipWindow;
    void ClosedBySystem();

    QPointer<TQelTipWindow> window_;
    QTimer timer_;
    QString text_, title_;
    TTipIcon icon_ = ttNoneIcon;
    bool balloon_ = true;
    TTipAlignment alignment_ = ttaLeft;
    int interval_ = 3000;
    bool absolute_ = false;
    bool centerTip_ = false;
    bool visible_ = false;
    bool showCloseButton_ = true;
    bool canHide_ = true;
    bool transparent_ = false;
    QPoint point_;
};

// The program's tool tip, created on first use.
TQelToolTip* GlobalToolTip();
