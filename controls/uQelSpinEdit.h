#pragma once
// A one-line number edit with an up/down arrow pair inside its right edge.
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "skin/uQelControls.h"

// Produces the shown text for a value.
using TSpinValueFormat = std::function<void(QObject* sender, int value, QString& text)>;
// May veto a new value by clearing allow.
using TValueChanging = std::function<void(QObject* sender, int value, bool& allow)>;
// Reads a typed text as a value; false when the text is not one.
using TSpinTextParse = std::function<bool(QObject* sender, const QString& text, int& value)>;

// The arrow pair: steps once on a press, again after 400 ms, then every 100 ms while held on the
// same arrow; with a speed-up factor, the steps of a hold that has lasted a second count that many
// times.
class TQelSpinButton : public TQelControl {
    Q_OBJECT
public:
    enum Part : int { kNone = 0, kUp = 1, kDown = 2 };
    static constexpr int kFirstDelay = 400;
    static constexpr int kRepeatInterval = 100;
    static constexpr int kSpeedUpAfter = 1000;

    explicit TQelSpinButton(QWidget* parent = nullptr);

    // Four columns (normal, hot, pressed, disabled), two rows (up, down); owned by the skin.
    const QImage& ArrowImage() const { return arrowImage_; }
    void SetArrowImage(const QImage& value);

    int HotPart() const { return hotPart_; }
    bool Pressed() const { return pressed_; }
    QRect UpRect() const { return upRect_; }
    QRect DownRect() const { return downRect_; }
    // The repeat timer, so its state and interval can be watched; RepeatTick is what its ticks run.
    const QTimer& RepeatTimer() const { return timer_; }
    void RepeatTick();
    // 1 (the default) never speeds up.
    int SpeedUpFactor() const { return speedUpFactor_; }
    void SetSpeedUpFactor(int value) { speedUpFactor_ = std::max(1, value); }
    // How many increments the step now being made counts for.
    int StepFactor() const { return stepFactor_; }

    void Paint(QPainter& g) override;

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int PartAt(const QPoint& p) const;
    void SetHotPart(int part);
    void Step(int part);

    QImage arrowImage_;
    QRect upRect_;
    QRect downRect_;
    int hotPart_ = kNone;
    bool pressed_ = false;
    QTimer timer_;
    int speedUpFactor_ = 1;
    int stepFactor_ = 1;
    int heldMs_ = 0; // how long the running hold has lasted, counted in timer ticks
};

// A spin edit's value kept within its limits; equal limits leave it unlimited.
int LimitSpinValue(int64_t value, int minValue, int maxValue);

class TQelSpinEdit : public QLineEdit, public TQelSkinned {
    Q_OBJECT
public:
    explicit TQelSpinEdit(QWidget* parent = nullptr);

    int Value() const { return value_; }
    void SetValue(int value);
    // Stores and shows a new value without OnChanging or OnChange.
    void SetValueQuietly(int value);
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool value) { editorEnabled_ = value; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    QRgb BorderColor() const { return borderColor_; }
    void SetBorderColor(QRgb value);
    // The edit's colour: its background and the frame's ground.
    QRgb Color() const { return color_; }
    void SetColor(QRgb value);
    // The text colour (red until a skin sets it).
    QRgb FontColor() const { return fontColor_; }
    void SetFontColor(QRgb value);
    // Set once a skin entry was applied; until then no frame is drawn.
    bool Skinned() const { return skinned_; }
    TAnchors Anchors() const { return ControlAnchors(this); }
    void SetAnchors(TAnchors value) { SetControlAnchors(this, value); }

    const TSpinValueFormat& OnTextFormat() const { return onTextFormat_; }
    // A handler makes the edit read-only; the text is refreshed either way.
    void SetOnTextFormat(TSpinValueFormat value);
    // Typing: the text is edited freely and Enter or leaving the edit applies it, read by parse, as
    // SetValue would; a text parse refuses, or a value OnChanging refuses, brings the shown text back.
    // While typing, OnChange waits for the value. Off by default.
    bool TypedEntry() const { return typedEntry_; }
    void SetTypedEntry(bool value, TSpinTextParse parse = {});
    // Applies a typed text now; false when it was refused and the shown value came back.
    bool ApplyTypedText();
    TValueChanging OnChanging;
    // The edit's change event: the text changed.
    TNotifyEvent OnChange;

    TQelSpinButton* Button() const { return button_; }
    // Value + Increment (or - Increment), or a beep when the value may not be stepped.
    void UpClick();
    void DownClick();
    // Value + steps * Increment; a beep like the arrows when the value may not be stepped.
    void StepBy(int steps);
    // The lowest height the edit keeps.
    int MinHeight() const;

    // The frame width around the client area.
    static constexpr int kBorder = 2;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The refusal sound; a seam for tests.
    virtual void Beep();
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void AfterSkinChanged(const TSkinItem* item, TQelMessageEvent& msg) override;
    void SkinSchema(TSkinSchemaInfo& info) override;

private:
    int Limited(int64_t value) const;
    // SetValue; false when OnChanging refused.
    bool ChangeValue(int value);
    QString TextFor(int value);
    void RestoreText();
    void ApplyPalette();
    void PlaceButton();
    bool IsValidChar(QChar c) const;
    bool CanPaste(QClipboard::Mode mode) const;
    bool CanCut() const;

    TQelSpinButton* button_;
    int value_ = 0;
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
    bool editorEnabled_ = true;
    bool autoSelect_ = true;
    QRgb borderColor_ = 0xFF000000;
    QRgb color_;
    QRgb fontColor_ = 0xFFFF0000;
    bool skinned_ = false;
    bool skinBack_ = false; // the skin gave the field's colour
    bool quiet_ = false;
    bool ownText_ = false; // the text being set is the value's, not the user's typing
    bool typedEntry_ = false;
    TSpinTextParse parse_;
    TSpinValueFormat onTextFormat_;
};
