/*
 * Declares the skinned container, with hooks for drawing over its background and for hearing about
 * resizes.
 */
#pragma once
// The skinned container: a nine-sliced image or a fill colour under its child controls.
#include <functional>

#include "skin/uQelControls.h"

class TQelPanel : public TQelWinControl {
    Q_OBJECT
public:
    explicit TQelPanel(QWidget* parent = nullptr);

    QRgb BackColor() const { return backColor_; }
    void SetBackColor(QRgb value);
    const QImage& Image() const { return image_; }

    void Paint(QPainter& g) override;

    TQelPaintMethod OnPaint;
    std::function<void(QObject* sender)> OnResize;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Opaque white until a skin is read; SkinChanged sets 0 when the skin has no colour.
    QRgb backColor_ = 0xFFFFFFFF;
    QImage image_;
    int seperateX_ = 0;
    int seperateY_ = 0;
};
