/*
 * Paints a skinned container from its skin item: the picture nine-sliced at the
 * SeperateX/SeperateY split, or else a fill in the back colour, then whatever the owner's OnPaint
 * draws on top. SkinChanged reads the margins only on a reload, prefers a picture with captions
 * for the current language, and sets the back colour to 0 when the skin gives none.
 */
#include "controls/uQelPanel.h"

#include <QPainter>

#include "skin/uQelGraphic.h"

TQelPanel::TQelPanel(QWidget* parent) : TQelWinControl(parent) {}

void TQelPanel::SetBackColor(QRgb value) {
    if (backColor_ == value) return;
    backColor_ = value;
    update();
}

void TQelPanel::Paint(QPainter& g) {
    // A picture wins over the colour; a colour with zero alpha paints nothing, so what lies behind
    // shows through.
    if (!image_.isNull())
        DrawImageSliced(g, image_, 0, 0, image_.width(), image_.height(), seperateX_, seperateY_, 0, 0,
                        width(), height());
    else if (qAlpha(backColor_) != 0)
        g.fillRect(rect(), QColor::fromRgba(backColor_));
    // Runs after the background so the owner draws over it.
    if (OnPaint) OnPaint(g);
}

void TQelPanel::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    if (reload) image_ = QImage();
    if (!item) return;
    TSkinRect margins;
    if (reload && item->ReadRect(QStringLiteral("Margins"), margins)) setContentsMargins(margins.AsMargins());
    const QImage* img = nullptr;
    // A skin may draw captions into a panel's picture; then it gives one per language ("ImageEn").
    const QString localImage =
        tr("Image", "skin attribute naming the panel's picture with captions in this language: ImageEn");
    // tr gives back "Image" where the translation names no other attribute; then only the plain
    // picture is looked up. With "ImageEn" it is tried first and "Image" is the fallback.
    const bool local = localImage != u"Image" && item->ReadImage(localImage, img) && img;
    image_ = local || (item->ReadImage(QStringLiteral("Image"), img) && img) ? *img : QImage();
    seperateX_ = 0;
    seperateY_ = 0;
    item->ReadInteger(QStringLiteral("SeperateX"), seperateX_);
    item->ReadInteger(QStringLiteral("SeperateY"), seperateY_);
    // A skin without BackColor leaves 0, zero alpha, so Paint fills nothing.
    if (!item->ReadColor(QStringLiteral("BackColor"), backColor_)) backColor_ = 0;
}

void TQelPanel::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("Margins") << QStringLiteral("Image") << QStringLiteral("ImageEn")
                    << QStringLiteral("SeperateX") << QStringLiteral("SeperateY")
                    << QStringLiteral("BackColor");
}

void TQelPanel::resizeEvent(QResizeEvent* e) {
    TQelWinControl::resizeEvent(e);
    if (OnResize) OnResize(this);
}
