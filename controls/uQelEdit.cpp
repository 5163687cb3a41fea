/*
 * Draws a QLineEdit over a skinned background and a border ring. The line edit itself paints only
 * text, cursor and selection. SkinChanged reads five colours and falls back to the application
 * palette or "unset" (alpha 0) for each one that is missing. StateColor picks the background from
 * the enabled and read-only state. ApplyPalette derives the text colours from that background, so
 * it runs again whenever those states or the skin change.
 */
#include "controls/uQelEdit.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

TQelEdit::TQelEdit(QWidget* parent) : QLineEdit(parent), TQelSkinned(this) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The ring the skin paints the border in.
    setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    controlColor_ = QApplication::palette().color(QPalette::Base).rgb() | 0xFF000000;
    fontColor_ = QApplication::palette().color(QPalette::Text).rgb() | 0xFF000000;
    ApplyPalette();
    // The whole widget is repainted on each text change.
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
}

void TQelEdit::SetTransparent(bool value) {
    if (transparent_ == value) return;
    transparent_ = value;
    update();
}

// Precedence is disabled, then read-only, then BackColor, then the palette's base colour; a colour
// with alpha 0 is skipped.
QRgb TQelEdit::StateColor() const {
    if (!isEnabled() && qAlpha(disabledPaint_) != 0) return disabledPaint_;
    if (isReadOnly() && qAlpha(readOnlyPaint_) != 0) return readOnlyPaint_;
    if (qAlpha(backColor_) != 0) return backColor_;
    return controlColor_;
}

void TQelEdit::ApplyPalette() {
    QPalette p = palette();
    // The background is ours; the line edit draws only text, cursor and selection.
    p.setColor(QPalette::Base, Qt::transparent);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setColor(g, QPalette::Text, QColor::fromRgba(fontColor_));
    // Disabled text half way to the background, so it reads as unavailable on light and dark skins.
    const QColor back = QColor::fromRgba(StateColor());
    const QColor text = QColor::fromRgba(fontColor_);
    // Integer mean per channel: black text on white gives (127, 127, 127).
    p.setColor(QPalette::Disabled, QPalette::Text,
               QColor((text.red() + back.red()) / 2, (text.green() + back.green()) / 2,
                      (text.blue() + back.blue()) / 2));
    setPalette(p);
}

bool TQelEdit::event(QEvent* e) {
    // An event that SkinEvent handles never reaches the line edit.
    return SkinEvent(e) || QLineEdit::event(e);
}

void TQelEdit::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("FontColor") << QStringLiteral("BorderColor");
    if (!transparent_) info.Attributes << QStringLiteral("BackColor");
    info.Attributes << QStringLiteral("DisableColor") << QStringLiteral("ReadOnlyColor");
}

void TQelEdit::SkinChanged(TSkinManager*, const TSkinItem* item, bool) {
    // A null item keeps every colour. Otherwise each missing colour is reset, so no value carries
    // over from the previous skin.
    if (!item) return;
    if (!item->ReadColor(QStringLiteral("FontColor"), fontColor_))
        fontColor_ = QApplication::palette().color(QPalette::Text).rgb() | 0xFF000000;
    if (!item->ReadColor(QStringLiteral("BorderColor"), borderColor_)) borderColor_ = 0;
    if (item->ReadColor(QStringLiteral("BackColor"), backColor_)) {
        controlColor_ = backColor_;
    } else {
        backColor_ = 0;
        controlColor_ = QApplication::palette().color(QPalette::Base).rgb() | 0xFF000000;
    }
    // The skin names them the other way round: "DisableColor" is the read-only background.
    if (!item->ReadColor(QStringLiteral("DisableColor"), readOnlyPaint_)) readOnlyPaint_ = 0;
    if (!item->ReadColor(QStringLiteral("ReadOnlyColor"), disabledPaint_)) disabledPaint_ = 0;
    ApplyPalette();
}

void TQelEdit::paintEvent(QPaintEvent* e) {
    const QWidget* p = parentWidget();
    // The background and ring are skipped without a visible parent, but the base text painting
    // still runs.
    if (p && p->isVisible()) {
        QPainter g(this);
        const QRect client = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
        if (!transparent_) g.fillRect(client, QColor::fromRgba(StateColor()));
        // The ring is painted only once a skin is chosen; before that it stays bare.
        if (SkinManager()->CurrentSkin()) {
            // The ring is the margin between the widget's edge and the client area, filled and
            // then framed by a 1-pixel border.
            const QRegion ring = QRegion(rect()) - QRegion(client);
            g.setClipRegion(ring);
            if (!transparent_)
                g.fillRect(rect(), QColor::fromRgba(qAlpha(backColor_) ? backColor_ : controlColor_));
            if (qAlpha(borderColor_) != 0) {
                g.setPen(QPen(QColor::fromRgba(borderColor_), 0));
                g.setBrush(Qt::NoBrush);
                g.drawRect(rect().adjusted(0, 0, -1, -1));
            }
        }
    }
    QLineEdit::paintEvent(e);
}

void TQelEdit::focusOutEvent(QFocusEvent* e) {
    update();
    QLineEdit::focusOutEvent(e);
}

void TQelEdit::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ReadOnlyChange) {
        // StateColor and the disabled text colour depend on these two states, so the palette is
        // derived again.
        ApplyPalette();
        update();
    }
    QLineEdit::changeEvent(e);
}
