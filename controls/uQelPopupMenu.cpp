/*
 * Gives popup menus the skin's menu colours. One shared TQelSkinColorMap, made on first use with
 * the application as its parent, starts from the system palette and takes seven colours from the
 * skin's Common "Menu" item; StyleSheet turns them into a QMenu style sheet. Popup runs OnPopup,
 * then puts that sheet on the menu and each sub-menu and installs the menu as their paint filter,
 * which draws the background, banner and frame. The fill handler of a sub-menu runs the first time
 * it opens in each popup, and OnCloseUp reports on hide whether no item was chosen.
 */
#include "controls/uQelPopupMenu.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include "skin/uQelMessages.h"
#include "skin/uQelSkins.h"

namespace {

QRgb Sys(QPalette::ColorRole role) {
    // Alpha is forced to full so palette colours always draw opaque.
    return QApplication::palette().color(role).rgb() | 0xFF000000;
}

QRgb FromColorRef(vt::COLORREF c) {
    return vt::ColorRefToRgb(c);
}

QString Css(QRgb c) {
    // Only the RGB part goes into the six-digit CSS colour, so alpha is dropped: 0xFF3366CC gives
    // "#3366cc".
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The width of the banner strip at the left of every item.
constexpr int kBanner = 24;

} // namespace

TQelSkinColorMap::TQelSkinColorMap(QObject* parent) : QObject(parent), TQelSkinned(this) {
    MenuColor = Sys(QPalette::Base);
    BtnFrameColor = Sys(QPalette::Button);
    FrameColor = FromColorRef(13003057);
    SelectedColor = FromColorRef(15717318);
    FontColor = Sys(QPalette::Text);
    SelectedFontColor = 0xFF000000;
    DisabledFontColor = QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb() | 0xFF000000;
    DisabledShadow = Sys(QPalette::Light);
    DisabledColor = FromColorRef(8421504);
    FrameInnerColor = 0xFFFFFFFF;
    FrameOuterColor = FromColorRef(8029834);
    // Derived from the banner colour at start-up only, with 115% of its brightness.
    HighlightColor = QColor::fromRgba(BtnFrameColor).lighter(115).rgb();
    ShadowColor = Sys(QPalette::Shadow);
}

bool TQelSkinColorMap::event(QEvent* e) {
    return SkinEvent(e) || QObject::event(e);
}

std::unique_ptr<TSkinItem> TQelSkinColorMap::FindSkinItem(TSkinManager& manager) {
    return manager.FindCommonItem(QStringLiteral("Menu"));
}

void TQelSkinColorMap::SkinChanged(TSkinManager*, const TSkinItem* item, bool) {
    if (!item) return;
    // Only these seven colours come from the skin; the rest keep their start-up values.
    item->ReadColor(QStringLiteral("BackColor"), MenuColor);
    item->ReadColor(QStringLiteral("BannerColor"), BtnFrameColor);
    item->ReadColor(QStringLiteral("FrameColor"), FrameColor);
    item->ReadColor(QStringLiteral("SelectedColor"), SelectedColor);
    item->ReadColor(QStringLiteral("FontColor"), FontColor);
    item->ReadColor(QStringLiteral("SelectedFontColor"), SelectedFontColor);
    item->ReadColor(QStringLiteral("DisableFontColor"), DisabledFontColor);
}

void TQelSkinColorMap::SkinSchema(TSkinSchemaInfo& info) {
    info.Name.clear();
    // Described only under the common name, as FindSkinItem looks it up there.
    info.CommonName = QStringLiteral("Menu");
    info.Attributes << QStringLiteral("BackColor") << QStringLiteral("BannerColor")
                    << QStringLiteral("FrameColor") << QStringLiteral("SelectedColor")
                    << QStringLiteral("FontColor") << QStringLiteral("SelectedFontColor")
                    << QStringLiteral("DisableFontColor");
}

QString TQelSkinColorMap::StyleSheet() const {
    // The background and banner are painted by the menu itself (see TQelPopupMenu::eventFilter).
    return QStringLiteral(
               "QMenu { background: transparent; border: none; padding: 2px; }"
               "QMenu::item { color: %1; padding: 5px 24px 5px %2px; border: 1px solid transparent;"
               " background: transparent; }"
               "QMenu::item:selected { color: %3; background: %4; border: 1px solid %5; }"
               "QMenu::item:disabled { color: %6; background: transparent; border-color: transparent; }"
               "QMenu::separator { height: 1px; background: %7; margin: 3px 4px 3px %8px; }"
               "QMenu::right-arrow { width: 8px; height: 8px; }")
        .arg(Css(FontColor))
        .arg(kBanner + 6)
        .arg(Css(SelectedFontColor), Css(SelectedColor), Css(FrameColor), Css(DisabledFontColor),
             Css(FrameOuterColor))
        .arg(kBanner + 4);
}

TQelSkinColorMap* SkinColorMap() {
    static QPointer<TQelSkinColorMap> map;
    // The QPointer goes null if the map is deleted, so a later call makes a new one.
    if (!map) {
        map = new TQelSkinColorMap(qApp);
        // Made after a skin was chosen, it takes that skin's colours at once.
        SkinManager()->Register(map, SkinManager()->CurrentSkin() != nullptr);
    }
    return map;
}

// ---------------------------------------------------------------------------------------------

TQelPopupMenu::TQelPopupMenu(QWidget* parent) : QMenu(parent) {
    // A sub-menu's own action fires when it is filled in; that is no choice.
    connect(this, &QMenu::triggered, this, [this](QAction* a) {
        // Only a leaf action counts as a choice.
        if (!a->menu()) chosen_ = true;
    });
    connect(this, &QMenu::aboutToHide, this, [this] {
        // cancelled is true when no leaf action has been triggered by the time the menu hides.
        if (OnCloseUp) OnCloseUp(this, !chosen_);
    });
}

void TQelPopupMenu::Prepare(QMenu* menu) {
    menu->setStyleSheet(SkinColorMap()->StyleSheet());
    menu->installEventFilter(this);
    for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu()) {
            // A menu that is its own sub-menu is skipped, which would otherwise recurse without
            // end.
            if (sub != menu) {
                // Prepare runs on every Popup; dropping the old connection first keeps one handler
                // per sub-menu.
                disconnect(sub, &QMenu::aboutToShow, this, nullptr);
                connect(sub, &QMenu::aboutToShow, this, [this, sub] { SubMenuShowing(sub); });
                Prepare(sub);
            }
        }
}

void TQelPopupMenu::SubMenuShowing(QMenu* menu) {
    // opened_ limits the fill to once per popup; Popup clears it.
    if (opened_.contains(menu)) return;
    opened_.insert(menu);
    // The item's own handler fills the sub-menu before it shows.
    menu->menuAction()->activate(QAction::Trigger);
    // Prepared again after the fill so sub-menus the handler added get the sheet and the filter
    // too.
    Prepare(menu);
}

void TQelPopupMenu::Popup(int x, int y) {
    if (isVisible()) return;
    opened_.clear();
    chosen_ = false;
    // Before Prepare, so items OnPopup adds are prepared as well.
    if (OnPopup) OnPopup(this);
    Prepare(this);
    popup(QPoint(x, y));
}

bool TQelPopupMenu::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Paint) {
        // The cast holds because Prepare installs this filter only on menus.
        auto* menu = static_cast<QWidget*>(watched);
        const TQelSkinColorMap* map = SkinColorMap();
        QPainter g(menu);
        const QRect r = menu->rect();
        g.fillRect(r, QColor::fromRgba(map->MenuColor));
        // The banner sits inside the 2-pixel padding the style sheet gives the menu.
        g.fillRect(QRect(r.x() + 2, r.y() + 2, kBanner, r.height() - 4),
                   QColor::fromRgba(map->BtnFrameColor));
        g.setPen(QColor::fromRgba(map->FrameOuterColor));
        g.drawRect(r.adjusted(0, 0, -1, -1));
    }
    // The paint event still reaches the menu, whose items draw over this on the transparent
    // background the sheet sets.
    return QMenu::eventFilter(watched, e);
}
