/*
 * Declares the base label, which owns the caption, format and auto size, and the full label, which
 * adds colour, a focus target and event callbacks. The callback types are plain std::function
 * values, and any of them may be empty.
 */
#pragma once
// Skinned labels: one line of text drawn with the shared string format.
#include <QPointer>
#include <functional>

#include "skin/uQelControls.h"
#include "skin/uQelGraphic.h"

using TOnPaintEvent = std::function<void(QObject* sender, QPainter& g)>;
using TLabelNotifyEvent = std::function<void(QObject* sender)>;
using TLabelMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TLabelMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;
using TContextPopupEvent = std::function<void(QObject* sender, QPoint mousePos, bool& handled)>;

class TQelCustomLabel : public TQelControl {
    Q_OBJECT
public:
    explicit TQelCustomLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    // Virtual, so subclasses can act on caption changes; the base version refits, repaints and
    // notifies accessibility.
    virtual void SetCaption(const QString& value);
    bool AutoSize() const override { return autoSize_; }
    void SetAutoSize(bool value);
    // Sized to the text: the left edge and top follow the format's alignments.
    void AdjustSize() override;
    const TQelStringFormat& Format() const { return format_; }

protected:
    bool event(QEvent* e) override;
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;

    // Shared with subclasses: its alignments steer AdjustSize and its flags steer drawing.
    TQelStringFormat format_;
    // Off for the base label; TQelLabel turns it on in its constructor.
    bool autoSize_ = false;

private:
    QString caption_;
};

class TQelLabel : public TQelCustomLabel {
    Q_OBJECT
public:
    explicit TQelLabel(QWidget* parent = nullptr);

    bool NoWrap() const { return format_.NoWrap; }
    void SetNoWrap(bool value);
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* value) { focusControl_ = value; }
    QRgb FontColor() const { return fontColor_; }
    void SetFontColor(QRgb value);

    void Paint(QPainter& g) override;
    // Moves focus to FocusControl when c is the caption's accelerator, and returns true when the
    // character was used.
    bool DialogChar(QChar c) override;

    TLabelNotifyEvent OnClick;
    TContextPopupEvent OnContextPopup;
    TLabelNotifyEvent OnDblClick;
    TLabelMouseEvent OnMouseDown;
    TLabelMouseMoveEvent OnMouseMove;
    TLabelMouseEvent OnMouseUp;
    TLabelNotifyEvent OnMouseEnter;
    TLabelNotifyEvent OnMouseLeave;
    // When set, it replaces all default drawing, even for an empty caption.
    TOnPaintEvent OnPaint;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // A label that acts on a click (a link) and takes the focus acts on Space and Enter too.
    void keyPressEvent(QKeyEvent* e) override;
    bool TakesPressKeys() const override { return static_cast<bool>(OnClick); }
    void contextMenuEvent(QContextMenuEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // QPointer goes null when the target widget is destroyed, so a stale focus control is never
    // used.
    QPointer<QWidget> focusControl_;
    // Used only while a skin is enabled; zero alpha hides the text.
    QRgb fontColor_ = 0xFF000000;
    // Set by a left press and cleared by any left release.
    bool clickPressed_ = false;
};
