#pragma once
// The popup menu drawn in the skin's menu colours.
#include <QMenu>
#include <QSet>
#include <functional>

#include "skin/uQelControls.h"

// The colour set of every popup menu; follows "Common" -> "Menu" of the skin (ARGB values).
class TQelSkinColorMap : public QObject, public TQelSkinned {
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
    std::unique_ptr<TSkinItem> FindSkinItem(TSkinManager& manager) override;
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
};

// The program's colour map, made at start-up and registered with the skin manager; made later (on
// first use), it reads the current skin at once.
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
