#pragma once
// The program-wide hint window: every widget's hint shows through the global tool tip.
#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRect>

class TQelToolTip;

class TQelHintWindow : public QObject {
    Q_OBJECT
public:
    explicit TQelHintWindow(QObject* parent = nullptr);

    // Shows a hint at the rectangle's top-left. Bytes beginning with the UTF-8 byte-order mark are
    // UTF-8 after it; any other hint is in the system code page.
    void ActivateHint(const QRect& rect, const QByteArray& hint);
    // The same for text that is already wide (a leading byte-order mark is dropped).
    void ActivateHint(const QRect& rect, const QString& hint);
    bool CanHide() const;

    // Makes this the hint window of the whole program (widgets' tool tips show through it).
    static TQelHintWindow* Install();

    TQelToolTip* Tip() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPoint lastPos_{-1, -1};
    bool hasLast_ = false;
};
