#pragma once
// A single-line edit over Qt's line edit, with a skinned background and border.
#include <QLineEdit>

#include "skin/uQelControls.h"

class TQelEdit : public QLineEdit, public TQelSkinned {
    Q_OBJECT
public:
    explicit TQelEdit(QWidget* parent = nullptr);

    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    TAnchors Anchors() const { return ControlAnchors(this); }
    void SetAnchors(TAnchors value) { SetControlAnchors(this, value); }

    // Skin colours (ARGB; alpha 0 = not set).
    QRgb BorderColor() const { return borderColor_; }
    QRgb BackColor() const { return backColor_; }
    QRgb ReadOnlyPaint() const { return readOnlyPaint_; }
    QRgb DisabledPaint() const { return disabledPaint_; }
    QRgb FontColor() const { return fontColor_; }
    // The colour the client area is filled with in the current state.
    QRgb StateColor() const;

    // The width of the border ring around the text area.
    static constexpr int kBorder = 2;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;

private:
    void ApplyPalette();

    bool transparent_ = false;
    QRgb borderColor_ = 0xFF000000;
    QRgb backColor_ = 0;
    QRgb readOnlyPaint_ = 0;
    QRgb disabledPaint_ = 0;
    QRgb controlColor_;
    QRgb fontColor_;
};
