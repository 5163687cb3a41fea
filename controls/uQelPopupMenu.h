#pragma once
// The popup menu drawn in the skin's menu colours.
#include <QMenu>
#include <QSet>
#include <functional>

class TSkinItem;

// The colour set of every popup menu; follows "Common" -> "Menu" of the skin (ARGB values).
class TQelSkinColorMap : public QObject {
    Q_OBJECT
public:
    explicit TQelSkinColorMap(QObject* parent = nullptr);

    QRgb MenuColor;         // menu background
    QRgb BtnFrameColor;     // banner (main) colour
    QRgb FrameColor;        // item frame
    QRgb SelectedColor;     // selected item
    QRgb FontColor;         // font
    QRgb SelectedFontColor; // selected font
    QRgb DisabledFontColor; // disabled font
    QRgb DisabledShadow;    // disabled font shadow
    QRgb DisabledColor;     // disabled item
    QRgb FrameInnerColor;   // inner frame line
    QRgb FrameOuterColor;   // outer frame line
    QRgb HighlightColor;    // also the unused-item colour
    QRgb ShadowColor;

    // The style sheet that gives a menu these colours.
    QString StyleSheet() const;

protected:
    bool event(QEvent* e) override;
};

// The program's colour map, registered with the skin manager (without a notification) on first use.
TQelSkinColorMap* SkinColorMap();

using TMenuCloseUpEvent = std::function<void(QObject* sender, bool cancelled)>;

// A popup menu in the skin's colours. A sub-menu's item handler (the triggered signal of its menu
// action) runs the first time the sub-menu opens in each popup, before its items show, so it can
// fill them in.
class TQelPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TQelPopupMenu(QWidget* parent = nullptr);

    // Shows the menu at a screen point; nothing while it is already shown.
    void Popup(int x, int y);

    std::function<void(QObject* sender)> OnPopup;
    TMenuCloseUpEvent OnCloseUp;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Prepare(QMenu* menu);
    void SubMenuShowing(QMenu* menu);

    QSet<QMenu*> opened_;
    bool chosen_ = false;
};
