#pragma once
// Skinned push buttons and check buttons.
#include <functional>

#include "skin/uQelControls.h"

class TQelButtonControl;
using TDrawButtonEvent = std::function<void(QObject* sender, QPainter& g, TDirectState state)>;

// What both buttons share: state from the mouse, groups, caption and skin image.
class TQelButtonControl : public TQelControl {
    Q_OBJECT
public:
    explicit TQelButtonControl(QWidget* parent = nullptr);

    bool AutoSize() const override { return autoSize_; }
    void SetAutoSize(bool value);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool AllowAllUp() const { return allowAllUp_; }
    TDirectState State() const { return state_; }
    bool Pressed() const { return pressed_; }
    QRgb FontColor() const { return fontColor_; }
    void SetFontColor(QRgb value);
    const QImage& Image() const { return image_; }
    void SetImage(const QImage& value);

    // Fires OnClick.
    virtual void Click();
    // What a click on the enabled button does (a grouped button toggles first), from the keyboard
    // or an assistive technology.
    void Press();
    bool DialogChar(QChar c) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TDrawButtonEvent OnPaint;

protected:
    bool event(QEvent* e) override;
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Space and Enter press the focused button.
    void keyPressEvent(QKeyEvent* e) override;
    bool TakesPressKeys() const override { return true; }
    // Keeps the vertical centre while the height changes.
    void SetSizeKeepingCentre(int w, int h);

    QImage image_;
    QRgb fontColor_ = 0xFF000000;
    TDirectState state_ = dsNormal;
    bool pressed_ = false;
    bool checked_ = false;
    bool allowAllUp_ = false;

private:
    void SetState(TDirectState s);
    void NotifyGroup();
    void AnnounceChecked();
    bool autoSize_ = false;
    QString caption_;
    int groupIndex_ = 0;
};

// A push button: four frames (normal, hot, down, disabled); Enter clicks the Default one and
// Escape the Cancel one.
class TQelButton : public TQelButtonControl {
    Q_OBJECT
public:
    explicit TQelButton(QWidget* parent = nullptr);

    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value);

    void Paint(QPainter& g) override;
    // The face alone for the current state, without the caption (for OnPaint handlers that draw
    // their own caption over it).
    void PaintFace(QPainter& g);
    void AdjustSize() override;
    bool DialogKey(int key, Qt::KeyboardModifiers modifiers) override;
    // The caption's colour now: FontColor, faded toward the disabled frame while disabled.
    QRgb CaptionColor() const;

private:
    bool default_ = false;
    bool cancel_ = false;
};

// A check button: eight frames (four unchecked, four checked) and the caption to their right.
// Grouped check buttons toggle independently; without a group its owner sets Checked.
class TQelCheckButton : public TQelButtonControl {
    Q_OBJECT
public:
    explicit TQelCheckButton(QWidget* parent = nullptr);

    void Paint(QPainter& g) override;
    void AdjustSize() override;
};
