/*
 * Draws a QComboBox in skin colours, with a skinned drop-down button and a Qt style that reports
 * the same geometry. TQelComboStyle hands Qt the rectangles from ButtonRect and EditRect, so
 * clicks, layout and painting agree. SkinChanged reads the image and colours, and ApplyPalette
 * pushes them into the combo, its line edit, the popup frame and the list view. Mouse handlers
 * track pressed_ and lastMouse_ only to repaint the button frame. PlaceEdit runs after each base
 * layout, resize or show so the inner line edit stays inside the border.
 */
#include "controls/uQelComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include "platform/DebugLog.h"
#include "skin/uQelGraphic.h"

namespace {

// Gives Qt's combo box our geometry for the edit field and the arrow, so its own layout and mouse
// handling agree with the painting, and a plain drop-down list instead of a menu-like popup.
class TQelComboStyle : public QProxyStyle {
public:
    // Only TQelComboBox widgets get the custom rectangles; other controls and widgets fall through
    // to the base style.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override {
        if (cc == CC_ComboBox) {
            if (const auto* combo = qobject_cast<const TQelComboBox*>(w)) {
                if (sc == SC_ComboBoxEditField) return combo->EditRect();
                if (sc == SC_ComboBoxArrow) return combo->ButtonRect();
                if (sc == SC_ComboBoxFrame) return combo->rect();
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
};

// One style is shared by all combo boxes. It is parented to the application object, which deletes
// it on exit; QPointer turns null if it is destroyed, and the next call then creates a new one.
TQelComboStyle* ComboStyle() {
    static QPointer<TQelComboStyle> style;
    if (!style) {
        style = new TQelComboStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TQelComboBox::TQelComboBox(QWidget* parent) : QComboBox(parent), TQelSkinned(this) {
    setStyle(ComboStyle());
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    resize(120, 20);
    // Forced opaque, because an alpha of zero means "not set" in these colours.
    fontColor_ = QApplication::palette().color(QPalette::Text).rgb() | 0xFF000000;
    // Both filters only feed the debug log in eventFilter.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    ApplyPalette();
}

void TQelComboBox::SetTransparent(bool value) {
    if (transparent_ == value) return;
    transparent_ = value;
    update();
}

QRect TQelComboBox::ButtonRect() const {
    // For example, 120 by 20 gives QRect(102, 1, 17, 18).
    return QRect(width() - 18, 1, 17, height() - 2);
}

QRect TQelComboBox::EditRect() const {
    // At 120 pixels wide, right is 100 and the edit is QRect(3, 2, 97, 16). qMax keeps tiny widths
    // from going negative: at 20 wide, right is 0 and the width is 0.
    const int right = ButtonRect().left() - 3 + 1;
    return QRect(3, 2, qMax(0, right - 3), qMax(0, height() - 4));
}

bool TQelComboBox::MouseOnButton() const {
    return underMouse() && ButtonRect().contains(mapFromGlobal(QCursor::pos()));
}

int TQelComboBox::ButtonFrame() const {
    // Disabled wins over hover, and pressed counts only while the mouse is over the button.
    if (!isEnabled()) return 3;
    if (MouseOnButton()) return pressed_ ? 2 : 1;
    return 0;
}

void TQelComboBox::ApplyPalette() {
    QPalette p = palette();
    // Only the Active and Inactive groups are set, so disabled text keeps the style's colours.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Text, QColor::fromRgba(fontColor_));
        p.setColor(g, QPalette::ButtonText, QColor::fromRgba(fontColor_));
        p.setColor(g, QPalette::WindowText, QColor::fromRgba(fontColor_));
    }
    if (qAlpha(backColor_) != 0) p.setColor(QPalette::Base, QColor::fromRgba(backColor_));
    setPalette(p);
    if (QLineEdit* edit = lineEdit()) {
        QPalette ep = edit->palette();
        // Transparent, so the background painted in paintEvent shows behind the typed text.
        ep.setColor(QPalette::Base, Qt::transparent);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            ep.setColor(g, QPalette::Text, QColor::fromRgba(fontColor_));
        edit->setPalette(ep);
        edit->setFrame(false);
    }
    // The list drawn in the skin's colours with a 1-pixel frame in BorderColor.
    if (QWidget* popup = view()->parentWidget()) {
        QPalette pp = popup->palette();
        // Falls back to opaque black when BorderColor is unset.
        pp.setColor(QPalette::WindowText, QColor::fromRgba(qAlpha(borderColor_) ? borderColor_ : 0xFF000000));
        if (qAlpha(backColor_) != 0) {
            pp.setColor(QPalette::Window, QColor::fromRgba(backColor_));
            pp.setColor(QPalette::Base, QColor::fromRgba(backColor_));
        }
        popup->setPalette(pp);
    }
    QPalette vp = view()->palette();
    if (qAlpha(backColor_) != 0) vp.setColor(QPalette::Base, QColor::fromRgba(backColor_));
    vp.setColor(QPalette::Text, QColor::fromRgba(fontColor_));
    view()->setPalette(vp);
}

void TQelComboBox::PlaceEdit() {
    QLineEdit* edit = lineEdit();
    if (!edit) return;
    // Runs after the base handler, so this geometry is the last one set.
    edit->setGeometry(EditRect());
    // No auto-completion: Qt gives every editable combo box a completer.
    if (completer()) setCompleter(nullptr);
}

void TQelComboBox::showPopup() {
    if (auto* frame = qobject_cast<QFrame*>(view()->parentWidget())) {
        // The frame style is set each time, just before the base shows the list.
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
    // Reapplied so a skin change since the last open reaches the list.
    ApplyPalette();
    QComboBox::showPopup();
}

bool TQelComboBox::event(QEvent* e) {
    if (SkinEvent(e)) return true;
    switch (static_cast<int>(e->type())) {
    case QEvent::FontChange:
        // The list follows the combo's font.
        view()->setFont(font());
        break;
    case QEvent::LayoutRequest:
    case QEvent::Show: {
        const bool r = QComboBox::event(e);
        PlaceEdit();
        return r;
    }
    default:
        break;
    }
    return QComboBox::event(e);
}

bool TQelComboBox::eventFilter(QObject* watched, QEvent* e) {
    // Noise for developers only: every message the drop-down list handles.
    if (watched == view() || watched == view()->viewport())
        qCDebug(lcVornDebug, "Message: %X", static_cast<unsigned>(e->type()));
    // Returns the base result, so this filter never swallows an event itself.
    return QComboBox::eventFilter(watched, e);
}

void TQelComboBox::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("BtnImage") << QStringLiteral("FontColor")
                    << QStringLiteral("BorderColor");
    if (!transparent_) info.Attributes << QStringLiteral("BackColor");
}

void TQelComboBox::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // On reload the image is cleared first, so a null item leaves no button image. The colours are
    // not cleared here.
    if (reload) btnImage_ = QImage();
    if (!item) return;
    const QImage* img = nullptr;
    // The image is kept only when ReadImage succeeds and yields a non-null pointer.
    btnImage_ = item->ReadImage(QStringLiteral("BtnImage"), img) && img ? *img : QImage();
    item->ReadColor(QStringLiteral("FontColor"), fontColor_);
    item->ReadColor(QStringLiteral("BorderColor"), borderColor_);
    item->ReadColor(QStringLiteral("BackColor"), backColor_);
    ApplyPalette();
}

void TQelComboBox::paintEvent(QPaintEvent*) {
    QPainter g(this);
    if (!transparent_) {
        const QRgb back = qAlpha(backColor_)
                              ? backColor_
                              : (QApplication::palette().color(QPalette::Base).rgb() | 0xFF000000);
        g.fillRect(rect(), QColor::fromRgba(back));
    }
    if (qAlpha(borderColor_) != 0) {
        g.setPen(QPen(QColor::fromRgba(borderColor_), 0));
        g.setBrush(Qt::NoBrush);
        g.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect btn = ButtonRect();
    if (btn.width() > 0 && btn.height() > 0) {
        g.save();
        g.setClipRect(btn);
        if (!btnImage_.isNull()) {
            // The image holds four frames side by side in ButtonFrame order. A 68-pixel-wide image
            // gives fw 17, so the hot frame is the source slice from 17 to 34.
            const int fw = btnImage_.width() / 4;
            const int start = ButtonFrame() * fw;
            AlphaBlendSliced(g, btnImage_, start, 0, fw, btnImage_.height(), start + fw, btnImage_.height(),
                             btn.x(), btn.y(), btn.width(), btn.height());
        } else {
            // With no skin image, the style's button panel and a down arrow inset 4 pixels stand
            // in.
            QStyleOptionButton bo;
            bo.initFrom(this);
            bo.rect = btn;
            if (MouseOnButton()) bo.state |= QStyle::State_MouseOver;
            if (MouseOnButton() && pressed_) bo.state |= QStyle::State_Sunken;
            style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &bo, &g, this);
            QStyleOption ao;
            ao.initFrom(this);
            ao.rect = btn.adjusted(4, 4, -4, -4);
            style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &ao, &g, this);
        }
        g.restore();
    }
    // Only a non-editable combo draws its text here; otherwise the line edit draws it. At width
    // 120, r becomes QRect(4, 3, 96, 14).
    if (!isEditable()) {
        QRect r(1, 0, btn.left() - 1, height());
        r.adjust(2, 3, -2, -3);
        r.adjust(1, 0, 0, 0);
        // Index -1 means no item is chosen, so no text is drawn.
        const QString text = currentIndex() >= 0 ? currentText() : QString();
        g.setFont(font());
        // Focus shows as a dotted frame only: a highlight fill made a choice look like selected
        // text waiting to be typed over.
        if (hasFocus()) {
            QStyleOptionFocusRect fo;
            fo.initFrom(this);
            fo.rect = r;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, &g, this);
        }
        g.setPen(QColor::fromRgba(fontColor_));
        g.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void TQelComboBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        // repaint rather than update, so the down frame is drawn before the base handler opens the
        // list.
        if (ButtonRect().contains(e->position().toPoint())) repaint(ButtonRect());
    }
    QComboBox::mousePressEvent(e);
}

void TQelComboBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = false;
        update(ButtonRect());
    }
    QComboBox::mouseReleaseEvent(e);
}

void TQelComboBox::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // Repaints only when the cursor crosses the button edge. The starting point (-1, -1) is above
    // the button's top row, so the first move onto it counts as a crossing.
    if (ButtonRect().contains(p) != ButtonRect().contains(lastMouse_)) update();
    lastMouse_ = p;
    QComboBox::mouseMoveEvent(e);
}

void TQelComboBox::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    PlaceEdit();
}

void TQelComboBox::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    // Posted, as the focus change is still under way.
    if (lineEdit())
        QMetaObject::invokeMethod(lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}
