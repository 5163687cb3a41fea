#pragma once
// A combo box over Qt's, with a skinned background, border and drop-down button.
#include <QComboBox>

#include "skin/uQelControls.h"

class TQelComboBox : public QComboBox, public TQelSkinned {
    Q_OBJECT
public:
    explicit TQelComboBox(QWidget* parent = nullptr);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TAnchors Anchors() const { return ControlAnchors(this); }
    void SetAnchors(TAnchors value) { SetControlAnchors(this, value); }

    QRgb BorderColor() const { return borderColor_; }
    QRgb BackColor() const { return backColor_; }
    QRgb FontColor() const { return fontColor_; }
    const QImage& BtnImage() const { return btnImage_; }
    bool Pressed() const { return pressed_; }

    // The drop-down button: 17 pixels wide at the right edge, inside the border.
    QRect ButtonRect() const;
    // Where the inner edit of an editable combo box sits.
    QRect EditRect() const;
    // The button frame shown: 0 normal, 1 hot, 2 hot and pressed, 3 disabled.
    int ButtonFrame() const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void showPopup() override;

    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;

private:
    void ApplyPalette();
    void PlaceEdit();
    bool MouseOnButton() const;

    bool transparent_ = false;
    QRgb borderColor_ = 0xFF000000;
    QRgb backColor_ = 0;
    QRgb fontColor_;
    QImage btnImage_;
    bool pressed_ = false;
    QPoint lastMouse_{-1, -1};
};
