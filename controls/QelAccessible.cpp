/*
 * Gives screen readers a view of the skinned controls: a factory installed at load builds a
 * QAccessibleInterface for each known control class and takes role, name, description, state and
 * actions from the control itself. Controls that draw several items inside one widget (the section
 * track bar's thumbs, the tab strip's tabs, the tree list's rows) expose them as child interfaces
 * with no widget. Each child is made on first request per index and registered with Qt through
 * TPartList, which deletes it with its owner. Actions asked for by an assistive client are queued
 * through Later, and each queued call checks again that the widget still exists and is enabled.
 * SetAccessibleRole and SetAccessibleRowDescription store per-widget overrides as dynamic
 * properties that the interfaces read on every query.
 */
#include "controls/QelAccessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <map>

#include "controls/uQelButton.h"
#include "controls/uQelFlash.h"
#include "controls/uQelLabel.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelPanel.h"
#include "controls/uQelProgress.h"
#include "controls/uQelScrollBar.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "controls/uQelTab.h"
#include "controls/uQelTreeList.h"
#include "skin/uQelForm.h"

namespace {

// The role is stored as an int and read by RoleOf each time role() is asked.
const char* const kRoleProperty = "qelAccessibleRole";
const char* const kRowDescriptionProperty = "qelAccessibleRowDescription";

// Actions run once the call that asked for them has returned: a screen reader's request must not
// wait while the command runs a modal dialog.
template <typename F> void Later(QObject* context, F fn) {
    // The functor is posted to context's event loop, and each caller's lambda still checks its
    // QPointer before touching the widget.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

QAccessible::Role RoleOf(const QWidget* w, QAccessible::Role fallback) {
    const QVariant v = w->property(kRoleProperty);
    // Without the property the fallback is used. For example, after SetAccessibleRole(w,
    // QAccessible::ButtonMenu), RoleOf answers ButtonMenu.
    return v.isValid() ? static_cast<QAccessible::Role>(v.toInt()) : fallback;
}

QString FirstOf(const QString& a, const QString& b) {
    return a.isEmpty() ? b : a;
}

// The widget's own name and description, unless the caller knows better.
class TQelAccessibleControl : public QAccessibleWidget {
public:
    TQelAccessibleControl(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    // Read each time: Qt may make the interface before the owner sets the role.
    QAccessible::Role role() const override { return RoleOf(widget(), QAccessibleWidget::role()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            // A name the owner set with setAccessibleName wins over Name(). A description falls
            // from accessibleDescription to Description() and then to the tool tip.
            return FirstOf(widget()->accessibleName(), Name());
        case QAccessible::Description:
            return FirstOf(widget()->accessibleDescription(), FirstOf(Description(), ToolTip()));
        default:
            return QAccessibleWidget::text(t);
        }
    }

protected:
    virtual QString Name() const { return QString(); }
    virtual QString Description() const { return QString(); }
    // A tool tip read as a description, without the mark that tells the hint window its coding.
    QString ToolTip() const {
        QString tip = widget()->toolTip();
        if (tip.startsWith(QChar(0xFEFF))) tip.remove(0, 1);
        return tip;
    }
};

// Push buttons, check buttons and the caption bar's buttons.
class TQelAccessibleButton : public TQelAccessibleControl {
public:
    TQelAccessibleButton(QWidget* w, QAccessible::Role role) : TQelAccessibleControl(w, role) {}

    QAccessible::State state() const override {
        // checkable and checked are set only for check buttons, and defaultButton only for
        // TQelButton. A caption bar button reports pressed only, taken from its drawn state being
        // dsDown.
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* b = qobject_cast<TQelButtonControl*>(widget())) {
            if (qobject_cast<TQelCheckButton*>(b)) {
                s.checkable = true;
                s.checked = b->Checked();
            }
            s.pressed = b->State() == dsDown;
            if (auto* push = qobject_cast<TQelButton*>(b)) s.defaultButton = push->Default();
        } else if (auto* sys = qobject_cast<TQelSysButton*>(widget())) {
            s.pressed = sys->State() == dsDown;
        }
        // hasPopup follows the role, so it appears only after SetAccessibleRole gives ButtonMenu.
        if (role() == QAccessible::ButtonMenu) s.hasPopup = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << (state().checkable && role() == QAccessible::CheckBox ? toggleAction() : pressAction());
        return names << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // The show-menu action is accepted too and runs the same press.
        if (action != pressAction() && action != toggleAction() && action != showMenuAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Enabled is checked now and again in the queued call for caption bar buttons.
        if (!widget()->isEnabled()) return;
        QPointer<QWidget> w = widget();
        Later(w, [w] {
            if (auto* b = qobject_cast<TQelButtonControl*>(w))
                b->Press();
            else if (auto* sys = qobject_cast<TQelSysButton*>(w); sys && sys->isEnabled())
                sys->Click();
        });
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() || action == toggleAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

protected:
    QString Name() const override {
        // Captions are read with their accelerator marks removed by AccessibleCaption.
        if (auto* b = qobject_cast<TQelButtonControl*>(widget())) return AccessibleCaption(b->Caption());
        if (qobject_cast<TQelSysClose*>(widget()))
            return QCoreApplication::translate("TQelAccessible", "关闭");
        return QString();
    }
    QString Description() const override {
        // A button with a picture and no words says what it does.
        if (qobject_cast<TQelSysClose*>(widget()))
            return QCoreApplication::translate("TQelAccessible", "关闭窗口");
        return QString();
    }
};

// Labels: read as static text; a label that acts on a click is a link.
class TQelAccessibleLabel : public TQelAccessibleControl {
public:
    explicit TQelAccessibleLabel(TQelLabel* w)
        : TQelAccessibleControl(w, w->OnClick ? QAccessible::Link : QAccessible::StaticText) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::Link) s.linked = true;
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (Label()->OnClick && widget()->isEnabled()) names << pressAction();
        return names << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QPointer<TQelLabel> l = Label();
        Later(l, [l] {
            // The label, its enabled state and its handler are all checked again when the queued
            // call runs.
            if (l && l->isEnabled() && l->OnClick) l->OnClick(l);
        });
    }

protected:
    TQelLabel* Label() const { return static_cast<TQelLabel*>(widget()); }
    QString Name() const override { return AccessibleCaption(Label()->Caption()); }
};

// The caption text of a window's frame.
class TQelAccessibleCaption : public TQelAccessibleControl {
public:
    explicit TQelAccessibleCaption(QWidget* w) : TQelAccessibleControl(w, QAccessible::TitleBar) {}

protected:
    // The text is the top-level window's title, so it follows every setWindowTitle.
    QString Name() const override { return widget()->window()->windowTitle(); }
};

// A thing with one number in a range: progress bars, scroll bars, the play time.
class TQelAccessibleValue : public TQelAccessibleControl, public QAccessibleValueInterface {
public:
    TQelAccessibleValue(QWidget* w, QAccessible::Role role) : TQelAccessibleControl(w, role) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only the value interface is added here; every other type goes to the base.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return ValueText();
        return TQelAccessibleControl::text(t);
    }
    // Writes go through SetValue, which does nothing by default, so progress bars ignore them.
    void setCurrentValue(const QVariant& value) override { SetValue(value.toInt()); }
    QVariant minimumStepSize() const override { return 1; }

protected:
    virtual QString ValueText() const { return currentValue().toString(); }
    virtual void SetValue(int) {}
};

class TQelAccessibleProgress : public TQelAccessibleValue {
public:
    explicit TQelAccessibleProgress(TQelProgress* w) : TQelAccessibleValue(w, QAccessible::ProgressBar) {}
    QVariant currentValue() const override { return Bar()->Position(); }
    QVariant maximumValue() const override { return Bar()->Max(); }
    QVariant minimumValue() const override { return Bar()->Min(); }

protected:
    TQelProgress* Bar() const { return static_cast<TQelProgress*>(widget()); }
    QString ValueText() const override {
        const int span = Bar()->Max() - Bar()->Min();
        // For example, Min 0, Max 200 and Position 50 read as "25%". A span of 0 reads as "0%" and
        // avoids the division.
        const int percent = span > 0 ? (Bar()->Position() - Bar()->Min()) * 100 / span : 0;
        return QStringLiteral("%1%").arg(percent);
    }
};

class TQelAccessibleScrollBar : public TQelAccessibleValue {
public:
    explicit TQelAccessibleScrollBar(TQelScrollBar* w) : TQelAccessibleValue(w, QAccessible::ScrollBar) {}
    QVariant currentValue() const override { return Bar()->Pos(); }
    // The highest reachable position is Max minus Page, never below Min. For example, Min 0, Max
    // 100 and Page 20 give 80, while Page 150 gives 0.
    QVariant maximumValue() const override { return std::max(Bar()->Min(), Bar()->Max() - Bar()->Page()); }
    QVariant minimumValue() const override { return Bar()->Min(); }

protected:
    TQelScrollBar* Bar() const { return static_cast<TQelScrollBar*>(widget()); }
    void SetValue(int v) override { Bar()->SetPos(v); }
};

// The play time: static text reading its name and the time.
class TQelAccessibleLed : public TQelAccessibleControl {
public:
    explicit TQelAccessibleLed(TQelLedTimer* w) : TQelAccessibleControl(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString time = Time();
            const QString name = widget()->accessibleName();
            // The name, when set, comes before the time and is joined by one space.
            return name.isEmpty() ? time : name + QLatin1Char(' ') + time;
        }
        if (t == QAccessible::Value) return Time();
        return TQelAccessibleControl::text(t);
    }

private:
    QString Time() const {
        const int t = static_cast<TQelLedTimer*>(widget())->Time();
        const int s = std::abs(t);
        // Minutes are not wrapped into hours: -75 reads "-01:15" and 3725 reads "62:05".
        return QString::asprintf("%s%02d:%02d", t < 0 ? "-" : "", s / 60, s % 60);
    }
};

// The spin edit: a number read and stepped as a spin box; its arrow pair is part of it.
class TQelAccessibleSpin : public TQelAccessibleValue {
public:
    explicit TQelAccessibleSpin(TQelSpinEdit* w) : TQelAccessibleValue(w, QAccessible::SpinBox) {}
    // With no children, the inner widgets do not appear in the accessible tree.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QVariant currentValue() const override { return Spin()->Value(); }
    QVariant maximumValue() const override { return Spin()->MaxValue(); }
    QVariant minimumValue() const override { return Spin()->MinValue(); }
    QVariant minimumStepSize() const override { return Spin()->Increment(); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The edit counts as editable when it is writable, or when TypedEntry is set even while it
        // is read-only.
        s.editable = !Spin()->isReadOnly() || Spin()->TypedEntry();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << increaseAction() << decreaseAction();
        return names << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        const bool up = action == increaseAction();
        if (!up && action != decreaseAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QPointer<TQelSpinEdit> e = Spin();
        // The direction is decided before queuing and captured by value.
        Later(e, [e, up] {
            if (!e || !e->isEnabled()) return;
            if (up)
                e->UpClick();
            else
                e->DownClick();
        });
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == increaseAction()) return {QStringLiteral("Up")};
        if (action == decreaseAction()) return {QStringLiteral("Down")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

protected:
    TQelSpinEdit* Spin() const { return static_cast<TQelSpinEdit*>(widget()); }
    QString ValueText() const override { return Spin()->text(); }
    void SetValue(int v) override { Spin()->SetValue(v); }
};

// ---------------------------------------------------------------------------------------------
// Parts that are no widgets of their own: thumbs, tabs, rows. Each is an interface the control's
// own interface makes once per index and lets go of with itself.

class TQelAccessiblePart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TQelAccessiblePart(QAccessibleInterface* owner, QWidget* control, int index)
        : owner_(owner), control_(control), index_(index) {}

    // A part stays valid while its control lives and its index is below the owner's current child
    // count. For example, once a tab is removed, the part for the last index turns invalid.
    bool isValid() const override { return control_ && index_ < owner_->childCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // object() is null because a part has no QObject; its parent is the interface that made it.
    QAccessibleInterface* parent() const override { return owner_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!control_) return QRect();
        const QRect r = LocalRect();
        // LocalRect is in the control's coordinates and is mapped to global screen coordinates
        // here.
        return QRect(control_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!control_) return s;
        // A part is focusable only when the control's focus policy includes the Tab bit.
        s.focusable = control_->focusPolicy() & Qt::TabFocus;
        // A part reports focus only when the control has focus and the subclass says this part is
        // the focused one.
        s.focused = control_->hasFocus() && HasFocus();
        s.disabled = !control_->isEnabled();
        // An empty local rect marks the part invisible, for example a tab lying outside the strip.
        s.invisible = !control_->isVisible() || LocalRect().isEmpty();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        // A part itself answers only the action interface; the thumbs add the value interface.
        return nullptr;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (control_ && control_->isEnabled()) names << pressAction();
        if (control_ && (control_->focusPolicy() & Qt::TabFocus)) names << setFocusAction();
        return names;
    }
    void doAction(const QString& action) override {
        // A missing or disabled control ignores every action.
        if (!control_ || !control_->isEnabled()) return;
        if (action == setFocusAction()) {
            Focus();
            return;
        }
        if (action == pressAction()) Press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Index() const { return index_; }

protected:
    virtual QRect LocalRect() const = 0;
    virtual bool HasFocus() const = 0;
    virtual void Focus() { control_->setFocus(Qt::OtherFocusReason); }
    virtual void Press() {}

    // owner_ is a plain pointer, but the owner's TPartList deletes its parts with itself. control_
    // becomes null when the widget is deleted, which every method checks.
    QAccessibleInterface* owner_;
    QPointer<QWidget> control_;
    int index_;
};

// Holds the part interfaces of one control by index.
class TPartList {
public:
    ~TPartList() {
        // Deleting by Id removes each part from Qt's registry as well as freeing it.
        for (const auto& [index, id] : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }
    // A stored Id is reused while Qt still holds an interface for it. Otherwise make runs and the
    // new Id replaces the stale one, so make runs only on a miss.
    template <typename Make> QAccessibleInterface* Get(int index, Make make) {
        auto it = ids_.find(index);
        if (it != ids_.end())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second)) return iface;
        QAccessibleInterface* iface = make();
        ids_[index] = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }
    int IndexOf(const QAccessibleInterface* iface) const {
        // The search is linear over the cached parts and answers -1 for an interface this list did
        // not make.
        for (const auto& [index, id] : ids_)
            if (QAccessible::accessibleInterface(id) == iface) return index;
        return -1;
    }

private:
    std::map<int, QAccessible::Id> ids_;
};

// --- the section track bar: a slider whose children are its thumbs --------------------------

QString ThumbName(int part) {
    switch (part) {
    case TQelSectionTrackBar::kStartThumb:
        return QCoreApplication::translate("TQelAccessible", "起点");
    case TQelSectionTrackBar::kEndThumb:
        return QCoreApplication::translate("TQelAccessible", "终点");
    default:
        return QCoreApplication::translate("TQelAccessible", "播放位置");
    }
}

// Child indexes 0, 1 and 2 map to the start, end and play thumbs through this table. Part() and
// focusChild both rely on this order.
const int kThumbParts[] = {TQelSectionTrackBar::kStartThumb, TQelSectionTrackBar::kEndThumb,
                           TQelSectionTrackBar::kPlayThumb};

class TQelAccessibleThumb : public TQelAccessiblePart, public QAccessibleValueInterface {
public:
    using TQelAccessiblePart::TQelAccessiblePart;

    QString text(QAccessible::Text t) const override {
        if (!Bar()) return QString();
        switch (t) {
        case QAccessible::Name:
            return ThumbName(Part());
        case QAccessible::Value:
            return Bar()->ThumbText(Part());
        case QAccessible::Description:
            return QCoreApplication::translate("TQelAccessible",
                                               "左右方向键移动 0.1 秒，加 Shift 移动 1 秒，Home/End 到两端");
        default:
            return QString();
        }
    }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override {
        QAccessible::State s = TQelAccessiblePart::state();
        if (Bar()) {
            // A thumb missing from FocusThumbs stays a child but reads as invisible.
            const std::vector<int> parts = Bar()->FocusThumbs();
            if (std::find(parts.begin(), parts.end(), Part()) == parts.end()) s.invisible = true;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return TQelAccessiblePart::interface_cast(t);
    }
    QStringList actionNames() const override {
        QStringList names;
        if (Bar() && Bar()->isEnabled()) names << increaseAction() << decreaseAction();
        // setFocus is offered even while the bar is disabled, but doAction then does nothing.
        if (Bar()) names << setFocusAction();
        return names;
    }
    void doAction(const QString& action) override {
        TQelSectionTrackBar* bar = Bar();
        if (!bar || !bar->isEnabled()) return;
        if (action == setFocusAction()) {
            Focus();
        } else if (action == increaseAction() || action == decreaseAction()) {
            // Actions move by the small step only; the keys in the description give the larger
            // moves.
            const TThumbStep step = action == increaseAction() ? tsSmallMore : tsSmallLess;
            const int part = Part();
            QPointer<TQelSectionTrackBar> b = bar;
            Later(b, [b, part, step] {
                if (b) b->StepThumb(part, step);
            });
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == increaseAction()) return {QStringLiteral("Right")};
        if (action == decreaseAction()) return {QStringLiteral("Left")};
        return {};
    }

    QVariant currentValue() const override { return Bar() ? Bar()->ThumbValue(Part()) : QVariant(); }
    void setCurrentValue(const QVariant& value) override {
        TQelSectionTrackBar* bar = Bar();
        if (!bar || !bar->isEnabled()) return;
        // The value is clamped to the bar's range, for example 1200 on a 0 to 1000 bar becomes
        // 1000. The thumb part picks which setter runs.
        const int v = std::clamp(value.toInt(), bar->Min(), bar->Max());
        if (Part() == TQelSectionTrackBar::kStartThumb)
            bar->SetStartPos(v);
        else if (Part() == TQelSectionTrackBar::kEndThumb)
            bar->SetEndPos(v);
        else
            bar->SetPos(v);
    }
    QVariant maximumValue() const override { return Bar() ? Bar()->Max() : QVariant(); }
    QVariant minimumValue() const override { return Bar() ? Bar()->Min() : QVariant(); }
    QVariant minimumStepSize() const override { return 1; }

protected:
    TQelSectionTrackBar* Bar() const { return static_cast<TQelSectionTrackBar*>(control_.data()); }
    int Part() const { return kThumbParts[index_]; }
    QRect LocalRect() const override {
        if (!Bar()) return QRect();
        const QRect r = Part() == TQelSectionTrackBar::kStartThumb ? Bar()->StartThumbRect()
                        : Part() == TQelSectionTrackBar::kEndThumb ? Bar()->EndThumbRect()
                                                                   : Bar()->PlayThumbRect();
        // Without a drawn rect, the thumb gets a box 9 px wide centred on its value and as tall as
        // the bar. For example, pixel 120 gives x from 116 to 124.
        if (!r.isEmpty()) return r;
        const int x = Bar()->ValueToPixel(Bar()->ThumbValue(Part()));
        return QRect(x - 4, 0, 9, Bar()->height());
    }
    bool HasFocus() const override { return Bar() && Bar()->FocusedThumb() == Part(); }
    // The bar takes focus first, then marks which thumb holds it.
    void Focus() override {
        TQelSectionTrackBar* bar = Bar();
        bar->setFocus(Qt::OtherFocusReason);
        bar->SetFocusedThumb(Part());
    }
};

class TQelAccessibleTrackBar : public TQelAccessibleControl, public QAccessibleValueInterface {
public:
    explicit TQelAccessibleTrackBar(TQelSectionTrackBar* w) : TQelAccessibleControl(w, QAccessible::Slider) {}

    // The count stays at three even when a thumb is hidden; state() marks hidden ones invisible
    // instead.
    int childCount() const override { return 3; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= 3) return nullptr;
        // const_cast is needed because a part keeps a non-const owner and the cache is filled from
        // const methods.
        auto* self = const_cast<TQelAccessibleTrackBar*>(this);
        return parts_.Get(index,
                          [self, index] { return new TQelAccessibleThumb(self, self->widget(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return parts_.IndexOf(child); }
    QAccessibleInterface* focusChild() const override {
        if (!widget()->hasFocus()) return nullptr;
        for (int i = 0; i < 3; ++i)
            if (kThumbParts[i] == Bar()->FocusedThumb()) return child(i);
        return nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < 3; ++i)
            if (QAccessibleInterface* c = child(i); c->rect().contains(x, y)) return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        // The bar's value text joins the start and end thumbs, each as its name and its text.
        if (t == QAccessible::Value)
            return QCoreApplication::translate("TQelAccessible", "%1 %2，%3 %4")
                .arg(ThumbName(TQelSectionTrackBar::kStartThumb),
                     Bar()->ThumbText(TQelSectionTrackBar::kStartThumb),
                     ThumbName(TQelSectionTrackBar::kEndThumb),
                     Bar()->ThumbText(TQelSectionTrackBar::kEndThumb));
        return TQelAccessibleControl::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // The bar's own value is its focused thumb's.
    QVariant currentValue() const override { return Bar()->ThumbValue(Bar()->FocusedThumb()); }
    void setCurrentValue(const QVariant& value) override {
        // Without a focused thumb, a write goes to the start thumb, child 0.
        if (auto* c = dynamic_cast<TQelAccessibleThumb*>(focusChild() ? focusChild() : child(0)))
            c->setCurrentValue(value);
    }
    QVariant maximumValue() const override { return Bar()->Max(); }
    QVariant minimumValue() const override { return Bar()->Min(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    TQelSectionTrackBar* Bar() const { return static_cast<TQelSectionTrackBar*>(widget()); }
    mutable TPartList parts_;
};

// --- the tab strip: a page tab list whose children are its tabs ------------------------------

class TQelAccessibleTab : public TQelAccessiblePart {
public:
    using TQelAccessiblePart::TQelAccessiblePart;
    QString text(QAccessible::Text t) const override {
        // The index is checked against TabCount because a cached part can outlive its tab.
        if (t == QAccessible::Name && Tabs() && index_ < Tabs()->TabCount())
            return AccessibleCaption(Tabs()->Tab(index_).Caption);
        return QString();
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s = TQelAccessiblePart::state();
        s.selectable = true;
        s.selected = Tabs() && Tabs()->TabIndex() == index_;
        return s;
    }

protected:
    TQelTabControl* Tabs() const { return static_cast<TQelTabControl*>(control_.data()); }
    // The tab's rect is clipped to the strip, so a tab partly out of view reports only its shown
    // part.
    QRect LocalRect() const override { return Tabs()->TabRect(index_).intersected(Tabs()->rect()); }
    // With no current tab, a negative TabIndex, the first tab counts as focused; for example, -1
    // becomes 0.
    bool HasFocus() const override { return std::max(0, Tabs()->TabIndex()) == index_; }
    void Press() override {
        QPointer<TQelTabControl> tabs = Tabs();
        const int index = index_;
        Later(tabs, [tabs, index] {
            if (tabs && tabs->isEnabled()) tabs->SetTabIndex(index);
        });
    }
};

class TQelAccessibleTabs : public TQelAccessibleControl {
public:
    explicit TQelAccessibleTabs(TQelTabControl* w) : TQelAccessibleControl(w, QAccessible::PageTabList) {}
    // The count follows the strip live, so adding or removing tabs changes the children without a
    // new interface.
    int childCount() const override { return Tabs()->TabCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto* self = const_cast<TQelAccessibleTabs*>(this);
        return parts_.Get(index,
                          [self, index] { return new TQelAccessibleTab(self, self->widget(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return parts_.IndexOf(child); }
    QAccessibleInterface* focusChild() const override {
        // focusChild uses the same rule as HasFocus, with the first tab standing in when none is
        // current.
        return widget()->hasFocus() && childCount() > 0 ? child(std::max(0, Tabs()->TabIndex())) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c->rect().contains(x, y)) return c;
        return nullptr;
    }

private:
    TQelTabControl* Tabs() const { return static_cast<TQelTabControl*>(widget()); }
    mutable TPartList parts_;
};

// --- the tree list: a list whose children are its visible rows -------------------------------

class TQelAccessibleRow : public TQelAccessiblePart {
public:
    using TQelAccessiblePart::TQelAccessiblePart;
    // Validity is measured against visible rows, so a part whose index passed the end after a
    // collapse turns invalid.
    bool isValid() const override { return List() && index_ < List()->VisibleCount(); }
    QString text(QAccessible::Text t) const override {
        TQelTreeNode* node = Node();
        if (!node) return QString();
        if (t == QAccessible::Name) return node->Text;
        // Every row shares one description, set on the list by SetAccessibleRowDescription.
        if (t == QAccessible::Description) return List()->property(kRowDescriptionProperty).toString();
        return QString();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s = TQelAccessiblePart::state();
        s.selectable = true;
        // Rows are always focusable, whatever the list's focus policy.
        s.focusable = true;
        TQelTreeNode* node = Node();
        s.selected = node && node->Selected;
        // An index with no visible row reads as invisible.
        s.invisible = s.invisible || !node;
        return s;
    }

protected:
    TQelTreeList* List() const { return static_cast<TQelTreeList*>(control_.data()); }
    TQelTreeNode* Node() const { return List() ? List()->VisibleRow(index_) : nullptr; }
    QRect LocalRect() const override {
        TQelTreeNode* node = Node();
        return node ? List()->NodeRect(node, -1) : QRect();
    }
    // A row has focus when its node is the list's current node.
    bool HasFocus() const override { return Node() && Node() == List()->CurrentNode(); }
    // A press chooses the row as a click does.
    void Press() override {
        QPointer<TQelTreeList> list = List();
        const int index = index_;
        Later(list, [list, index] {
            if (!list || !list->isEnabled()) return;
            if (TQelTreeNode* node = list->VisibleRow(index)) {
                // The selection is cleared with the node before the node becomes current.
                list->ClearSelection(node);
                list->SetCurrent(node, true);
            }
        });
    }
    void Focus() override {
        TQelTreeList* list = List();
        // Focusing a row only focuses the list; the current row does not change.
        list->setFocus(Qt::OtherFocusReason);
    }
};

class TQelAccessibleList : public TQelAccessibleControl {
public:
    explicit TQelAccessibleList(TQelTreeList* w) : TQelAccessibleControl(w, QAccessible::List) {}
    // Children are the visible rows by position, so the cached part at an index reads whatever row
    // is shown there after a scroll or expand.
    int childCount() const override { return List()->VisibleCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto* self = const_cast<TQelAccessibleList*>(this);
        return parts_.Get(index,
                          [self, index] { return new TQelAccessibleRow(self, self->widget(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return parts_.IndexOf(child); }
    QAccessibleInterface* focusChild() const override {
        if (!widget()->hasFocus() || !List()->CurrentNode()) return nullptr;
        // A current node that is not visible gives index -1, which child answers with null.
        return child(List()->VisibleIndex(List()->CurrentNode()));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Qt passes global coordinates, and HitTest takes coordinates local to the list.
        const QPoint p = widget()->mapFromGlobal(QPoint(x, y));
        int part = 0;
        TQelTreeNode* node = List()->HitTest(p.x(), p.y(), part);
        return node ? child(List()->VisibleIndex(node)) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        // The empty list says why it is empty, as it shows.
        if (t == QAccessible::Description && childCount() == 0 && !List()->EmptyInfo().isEmpty())
            return List()->EmptyInfo();
        return TQelAccessibleControl::text(t);
    }

private:
    TQelTreeList* List() const { return static_cast<TQelTreeList*>(widget()); }
    mutable TPartList parts_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Objects that are not widgets get no interface from this factory.
    if (!object || !object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    // Asked once per class name up the class chain: answer for the object's own class only, so a
    // subclass the factory does not know is served by its nearest known base.
    if (className != QString::fromLatin1(object->metaObject()->className())) return nullptr;
    // Order matters: check buttons are also TQelButtonControl, so testing the base first would
    // give them the PushButton role.
    if (auto* b = qobject_cast<TQelCheckButton*>(w))
        return new TQelAccessibleButton(b, QAccessible::CheckBox);
    if (auto* b = qobject_cast<TQelButtonControl*>(w))
        return new TQelAccessibleButton(b, QAccessible::PushButton);
    if (auto* b = qobject_cast<TQelSysClose*>(w)) return new TQelAccessibleButton(b, QAccessible::PushButton);
    if (qobject_cast<TQelSysIcon*>(w)) return new TQelAccessibleControl(w, QAccessible::Graphic);
    if (qobject_cast<TQelSysCaption*>(w)) return new TQelAccessibleCaption(w);
    if (auto* l = qobject_cast<TQelLabel*>(w)) return new TQelAccessibleLabel(l);
    if (auto* t = qobject_cast<TQelSectionTrackBar*>(w)) return new TQelAccessibleTrackBar(t);
    if (auto* t = qobject_cast<TQelTabControl*>(w)) return new TQelAccessibleTabs(t);
    if (auto* l = qobject_cast<TQelTreeList*>(w)) return new TQelAccessibleList(l);
    if (auto* s = qobject_cast<TQelScrollBar*>(w)) return new TQelAccessibleScrollBar(s);
    if (auto* p = qobject_cast<TQelProgress*>(w)) return new TQelAccessibleProgress(p);
    if (auto* l = qobject_cast<TQelLedTimer*>(w)) return new TQelAccessibleLed(l);
    if (auto* s = qobject_cast<TQelSpinEdit*>(w)) return new TQelAccessibleSpin(s);
    if (qobject_cast<TQelSpinButton*>(w)) return new TQelAccessibleControl(w, QAccessible::Graphic);
    if (qobject_cast<TQelPanel*>(w)) return new TQelAccessibleControl(w, QAccessible::Pane);
    if (qobject_cast<TQelFlashControl*>(w)) return new TQelAccessibleControl(w, QAccessible::Animation);
    // Any other skinned control: a picture, or a pane that holds others.
    if (auto* c = qobject_cast<TQelBaseControl*>(w))
        return new TQelAccessibleControl(c, c->IsWindowed() ? QAccessible::Pane : QAccessible::Graphic);
    return nullptr;
}

// A spin edit's value, announced as its text follows it.
void WatchSpinEdits(QObject* object) {
    auto* spin = qobject_cast<TQelSpinEdit*>(object);
    // The property marks a spin edit as already connected, so repeated factory calls for it
    // connect only once.
    if (!spin || spin->property("qelAccessibleWatched").toBool()) return;
    spin->setProperty("qelAccessibleWatched", true);
    QObject::connect(spin, &QLineEdit::textChanged, spin, [spin] {
        // The event is built only while an assistive client is active.
        if (!QAccessible::isActive()) return;
        QAccessibleValueChangeEvent ev(spin, spin->Value());
        QAccessible::updateAccessibility(&ev);
    });
}

QAccessibleInterface* FactoryWatching(const QString& className, QObject* object) {
    QAccessibleInterface* iface = Factory(className, object);
    // Only objects that got an interface are watched, and WatchSpinEdits ignores everything that
    // is not a spin edit.
    if (iface) WatchSpinEdits(object);
    return iface;
}

} // namespace

void InstallQelAccessibility() {
    // The static initializer runs once, so the load-time call and any later explicit calls install
    // the factory only one time.
    static const bool installed = [] {
        QAccessible::installFactory(FactoryWatching);
        return true;
    }();
    (void)installed;
}

// At load, ahead of every widget: Qt keeps the first interface it makes for an object, and setting
// an accessible name already makes one.
Q_CONSTRUCTOR_FUNCTION(InstallQelAccessibility)

void SetAccessibleRole(QWidget* control, QAccessible::Role role) {
    // A null control is ignored. The new role shows on the next role() query, since the interface
    // reads the property each time.
    if (control) control->setProperty(kRoleProperty, static_cast<int>(role));
}

void SetAccessibleRowDescription(TQelTreeList* list, const QString& text) {
    if (list) list->setProperty(kRowDescriptionProperty, text);
}

// A single '&' is dropped, "&&" becomes one '&', and the result is trimmed. For example, "&Open &&
// Save " gives "Open & Save", and a lone trailing '&' disappears.
QString AccessibleCaption(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out.trimmed();
}
