/*
 * Draws a still picture of the main window from a skin package, using only what the package's
 * layout document says. RenderMainWindowMock loads and selects the skin, paints the form's frame,
 * icon, close button and caption, then hands each child element of the form to Mock::Control.
 * Control chooses how to draw an element from its name prefix, reads the element's images, colours
 * and integers through TSkinItem, and puts sample text from Captions() on it. Every element is
 * drawn in its first state, with coordinates relative to its parent.
 */
#include "tools/skinbuilder/MockWindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <map>

#include "skin/uQelGraphic.h"
#include "skin/uQelSkins.h"

namespace {

// Sample text for each control, keyed by element name. Any element not listed gets an empty
// caption. The map is built once, on first use.
const std::map<QString, QString>& Captions() {
    static const std::map<QString, QString> captions = {{"btnOpen", "添加歌曲"},
                                                        {"btnPlayPause", "播放歌曲"},
                                                        {"btnPopSaveRingToMenu", "保存铃声"},
                                                        {"btnSearch", "搜索铃声"},
                                                        {"btnHelp", "帮助"},
                                                        {"btnAddSong", "添加歌曲"},
                                                        {"lbFileName", "Song title.mp3"},
                                                        {"lbSongInfo", "03:25，双声道，44100Hz，"},
                                                        {"lbSongBitrate", "128kbps"},
                                                        {"btnChangeAnother", "换一首"},
                                                        {"lbTryOthers", "试听其他人制作的铃声"},
                                                        {"lbRingInfo", "铃声长度 00:30"},
                                                        {"lbRingSize", "480K"},
                                                        {"lbSizeWarnInfo", "（铃声大小不得超过1M）"},
                                                        {"btnCutStart", "设置起点"},
                                                        {"btnCutEnd", "设置终点"},
                                                        {"btnListenRing", "试听铃声"},
                                                        {"btnSuggestSection", "推荐片段"},
                                                        {"cbHeadFade", "曲首淡入"},
                                                        {"cbTailFade", "曲尾淡出"},
                                                        {"cbSnapToBeat", "对齐节拍"},
                                                        {"cbLoop", "循环无缝"},
                                                        {"edtHeadFade", "2000"},
                                                        {"edtTailFade", "2000"},
                                                        {"cbxRingFormat", "MP3"},
                                                        {"lbRingQuality", "铃声质量："},
                                                        {"cbxRingQuality", "默认"},
                                                        {"cbxChannel", "双声道"},
                                                        {"cbxAmplifyVolume", "原始"},
                                                        {"btnSendToPhone", "保存并发送到手机"},
                                                        {"edtCutStartMin", "0"},
                                                        {"edtCutStartSec", "12.5"},
                                                        {"edtCutEndMin", "0"},
                                                        {"edtCutEndSec", "42.5"}};
    return captions;
}

// Holds references to the manager and the painter, so both must outlive it, plus the one font used
// for every caption.
struct Mock {
    TSkinManager& m;
    QPainter& g;
    QFont font;

    // Starts from null and returns whatever ReadImage stores, so each caller tests the result
    // before drawing.
    const QImage* Img(const TSkinItem& item, const char* name) {
        const QImage* image = nullptr;
        item.ReadImage(QString::fromLatin1(name), image);
        return image;
    }
    // The default fallback of 0 has zero alpha, which the qAlpha tests below read as "no colour".
    QRgb Col(const TSkinItem& item, const char* name, QRgb fallback = 0) {
        QRgb c = fallback;
        item.ReadColor(QString::fromLatin1(name), c);
        return c;
    }
    int Int(const TSkinItem& item, const char* name) {
        int i = 0;
        item.ReadInteger(QString::fromLatin1(name), i);
        return i;
    }

    // Draws one element and, for "tp" panels, its children. An element without a Position is
    // skipped together with everything inside it. The painter is translated to the element's
    // top-left corner, so nested panels add their offsets together. Every path out of this method
    // must restore the painter.
    void Control(pugi::xml_node el) {
        const TSkinItem item(&m, el);
        const QString name = QString::fromUtf8(el.name());
        TSkinRect r;
        if (!item.ReadRect(QStringLiteral("Position"), r)) return;
        const QRect b = r.AsBounds();
        const QString text = Captions().count(name) ? Captions().at(name) : QString();
        g.save();
        g.translate(b.topLeft());
        const int w = b.width(), h = b.height();
        // The prefix tests run in order, so "cbx" has to come before "cb", which would otherwise
        // catch combo boxes as check boxes.
        if (name.startsWith("tp")) {
            if (const QImage* img = Img(item, "Image"))
                DrawImageSliced(g, *img, 0, 0, img->width(), img->height(), Int(item, "SeperateX"),
                                Int(item, "SeperateY"), 0, 0, w, h);
            else if (qAlpha(Col(item, "BackColor")))
                g.fillRect(0, 0, w, h, QColor::fromRgba(Col(item, "BackColor")));
            // Children are drawn after the panel fill so they sit on top of it, and they stay
            // within the panel's translation; tpAddedSong is not drawn.
            for (pugi::xml_node c : el.children())
                if (QString::fromUtf8(c.name()) != "tpAddedSong") Control(c);
        } else if (name.startsWith("btn")) {
            const QImage* img = Img(item, "Image");
            // The play button's strip has eight frames. The first is drawn at its own size,
            // centred vertically, and the caption starts just right of it.
            if (img && name == "btnPlayPause") {
                DrawImageSliced(g, *img, 0, 0, img->width() / 8, img->height(), img->width() / 8,
                                img->height(), 0, (h - img->height()) / 2, img->width() / 8, img->height());
                DrawTextGdi(g, QRectF(img->width() / 8, 0, w, h), font, 0, text, Col(item, "FontColor"));
            } else if (img) {
                // Other buttons use a four-frame strip. The first frame is stretched over the
                // whole button and the caption is centred on it.
                const int fw = img->width() / 4;
                DrawImageSliced(g, *img, 0, 0, fw, img->height(), fw / 2, img->height(), 0, 0, w, h);
                DrawTextGdi(g, QRectF(0, 0, w, h), font, 1, text, Col(item, "FontColor"));
            }
        } else if (name.startsWith("cbx")) {
            g.fillRect(0, 0, w, h, QColor::fromRgba(Col(item, "BackColor")));
            g.setPen(QColor::fromRgba(Col(item, "BorderColor")));
            // The outline is drawn to w - 1 and h - 1 so that a 1-pixel pen stays inside the w by
            // h box.
            g.drawRect(0, 0, w - 1, h - 1);
            // The drop-down button's first frame is drawn 17 pixels wide at the right edge, inset
            // 1 pixel from the top, bottom and right.
            if (const QImage* img = Img(item, "BtnImage"))
                AlphaBlendSliced(g, *img, 0, 0, img->width() / 4, img->height(), img->width() / 4,
                                 img->height(), w - 18, 1, 17, h - 2);
            DrawTextGdi(g, QRectF(4, 0, w, h), font, 0, text, Col(item, "FontColor"));
        } else if (name.startsWith("cb")) {
            if (const QImage* img = Img(item, "Image")) {
                const int fw = img->width() / 8;
                // Check boxes use an eight-frame strip drawn at its own size. cbHeadFade takes the
                // fifth frame, not the first, and the caption starts after the box.
                DrawImageSliced(g, *img, name == "cbHeadFade" ? 4 * fw : 0, 0, fw, img->height(), fw,
                                img->height(), 0, (h - img->height()) / 2, fw, img->height());
                DrawTextGdi(g, QRectF(fw, 0, w, h), font, 0, text, Col(item, "FontColor"));
            }
        } else if (name.startsWith("lb")) {
            DrawTextGdi(g, QRectF(0, 0, w, h), font, 0, text, Col(item, "FontColor"));
        } else if (name.startsWith("edt")) {
            const QImage* arrows = Img(item, "ArrowImage");
            // A spin edit has no skin colour for its field: it shows the platform's window colour
            // inside a white ring, as the control paints it.
            QRgb back =
                arrows ? QGuiApplication::palette().color(QPalette::Base).rgba() : Col(item, "BackColor");
            // A colour with zero alpha, whether from the palette or from the item, falls back to
            // the shared TQelEdit background, if the skin has one.
            if (qAlpha(back) == 0)
                if (const auto edit = m.FindCommonItem(QStringLiteral("TQelEdit")))
                    back = Col(*edit, "BackColor");
            g.fillRect(0, 0, w, h, QColor::fromRgba(back));
            g.setPen(QColor::fromRgba(Col(item, "BorderColor")));
            g.drawRect(0, 0, w - 1, h - 1);
            // The white ring is drawn one pixel inside the border, only for spin edits.
            if (arrows) {
                g.setPen(Qt::white);
                g.drawRect(1, 1, w - 3, h - 3);
            }
            DrawTextGdi(g, QRectF(4, 0, w, h), font, 0, text, Col(item, "FontColor"));
            if (const QImage* img = arrows) {
                // The arrow image holds four columns and two rows. Both arrows are centred in a
                // 15-pixel strip 2 pixels from the right edge, the up arrow in the top half and
                // the down arrow in the bottom half, each nudged 1 pixel toward the middle. For h
                // = 22 and ch = 4, the up arrow lands at y = 4 and the down arrow at y = 13.
                const int cw = img->width() / 4, ch = img->height() / 2;
                const int bx = w - 15 - 2;
                DrawImageSliced(g, *img, 0, 0, cw, ch, cw, ch, bx + (15 - cw) / 2, (h / 2 - ch) / 2 + 1, cw,
                                ch);
                DrawImageSliced(g, *img, 0, ch, cw, ch, cw, 2 * ch, bx + (15 - cw) / 2,
                                h / 2 + (h / 2 - ch) / 2 - 1, cw, ch);
            }
        } else if (name.startsWith("tb")) {
            const QImage* back = Img(item, "BackImage");
            const QImage* sel = Img(item, "SelectedImage");
            const QImage* bottom = Img(item, "ThumbnailBottomImage");
            const QImage* top = Img(item, "ThumbnailTopImage");
            // All four track images are needed. Without them nothing is drawn, and the painter is
            // restored before this early return.
            if (!back || !sel || !bottom || !top) {
                g.restore();
                return;
            }
            // Thumb images are four frames wide, so one eighth of the wider image is half a thumb.
            // Insetting the track by that amount keeps thumbs at 0 and 1 inside the control.
            const int inset = std::max(bottom->width(), top->width()) / 8;
            const int left = 8 + inset, span = w - 16 - 2 * inset;
            // Maps a fraction of the track to an x position. With w = 400 and a 40-pixel thumb
            // image: inset is 5, left is 13 and span is 374, so px(0.15) = 69 and px(0.85) = 330.
            // The selected part is then 330 - 69 + 1 = 262 pixels wide.
            const auto px = [&](double v) { return left + static_cast<int>(v * span); };
            const int ty = (h - back->height()) / 2;
            DrawImageSliced(g, *back, 0, 0, back->width() / 2, back->height(), back->width() / 4,
                            back->height() / 2, left, ty, span, back->height());
            DrawImageSliced(g, *sel, 0, 0, sel->width() / 2, sel->height(), sel->width() / 4,
                            sel->height() / 2, px(0.15), ty, px(0.85) - px(0.15) + 1, sel->height());
            // Bottom thumbs mark both ends of the selected part; the one top thumb sits at 0.4.
            // Each thumb is centred on its x by subtracting half a frame, which is width / 8.
            for (double v : {0.15, 0.85})
                DrawImageSliced(g, *bottom, 0, 0, bottom->width() / 4, bottom->height(), bottom->width() / 4,
                                bottom->height(), px(v) - bottom->width() / 8, (h - bottom->height()) / 2,
                                bottom->width() / 4, bottom->height());
            DrawImageSliced(g, *top, 0, 0, top->width() / 4, top->height(), top->width() / 4, top->height(),
                            px(0.4) - top->width() / 8, (h - top->height()) / 2, top->width() / 4,
                            top->height());
        } else if (name.startsWith("ld")) {
            if (const QImage* img = Img(item, "Image")) {
                // The image holds twelve equal cells. DigitalCount is held at 1 or more so that
                // the slot width never divides by zero.
                const int count = std::max(1, Int(item, "DigitalCount")), cw = img->width() / 12,
                          slot = w / count;
                const int cells[] = {5, 2, 10, 1, 0};
                // Five cells are laid out from the right edge leftward, each stretched to one
                // slot. With a DigitalCount below 5, some land at negative x, outside the control.
                for (int i = 0; i < 5; ++i)
                    DrawImageSliced(g, *img, cells[i] * cw, 0, cw, img->height(), cells[i] * cw + cw,
                                    img->height(), w - (i + 1) * slot, 0, slot, h);
            }
        } else if (name == "tab") {
            const QImage* back = Img(item, "BackImage");
            const QImage* tab = Img(item, "TabImage");
            if (back)
                DrawImageSliced(g, *back, 0, 0, back->width(), back->height(), back->width() / 2,
                                back->height(), 0, 0, w, h);
            if (tab) {
                const int fw = tab->width() / 4;
                int x = 0;
                const QString tabs[] = {QStringLiteral("精品推荐"), QStringLiteral("铃声淘不尽")};
                for (int i = 0; i < 2; ++i) {
                    // Each tab is 12 pixels per caption character, matching the 12-pixel font,
                    // plus 24 pixels of padding. The second caption has one more character, so its
                    // tab is 12 pixels wider.
                    const int tw = 4 * 12 + 24 + (i == 1 ? 12 : 0);
                    // The second tab uses frame 2 and FontIndexColor; the first uses frame 0 and
                    // FontColor.
                    DrawImageSliced(g, *tab, (i == 1 ? 2 : 0) * fw, 0, fw, tab->height(),
                                    (i == 1 ? 2 : 0) * fw + fw / 2, tab->height(), x, 0, tw, h);
                    DrawTextGdi(g, QRectF(x, 0, tw, h), font, 1, tabs[i],
                                Col(item, i == 1 ? "FontIndexColor" : "FontColor"));
                    x += tw + Int(item, "TabSpace");
                }
            }
        }
        g.restore();
    }
};

} // namespace

// Returns a null image if the package cannot be added. The selected skin, its tint and every read
// below come from this one local manager.
QImage RenderMainWindowMock(const QString& package, bool tint, unsigned tintColorRef) {
    TSkinManager manager;
    if (!manager.AddSkin(package)) return {};
    manager.SelectSkin(0, 0, false, tint, tintColorRef);
    const pugi::xml_node formEl = manager.FindNodeByPath(QStringLiteral("Normal\\frmRingMain"));
    const TSkinItem form(&manager, formEl);
    TSkinRect margins;
    form.ReadRect(QStringLiteral("Margins"), margins);
    // The window is a fixed 703 by 493 client area plus the form's margins on each side.
    const int w = 703 + margins.Left + margins.Right, h = 493 + margins.Top + margins.Bottom;
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent keeps any pixel that no image covers clear, including parts of the
    // margins.
    canvas.fill(Qt::transparent);
    QPainter g(&canvas);
    Mock mock{manager, g, MakeGdiFont(QStringLiteral("Noto Sans CJK SC"), 0, 12)};
    if (const QImage* img = mock.Img(form, "Image"))
        DrawImageSliced(g, *img, 0, 0, img->width(), img->height(), mock.Int(form, "SeperateX"),
                        mock.Int(form, "SeperateY"), 0, 0, w, h);
    // The icon's first frame is scaled to 16 by 16 and centred vertically in the top margin.
    if (const QImage* icon = mock.Img(form, "Icon"))
        DrawImageSliced(g, *icon, 0, 0, icon->width() / 4, icon->height(), icon->width() / 4, icon->height(),
                        margins.Left, (margins.Top - 16) / 2, 16, 16);
    // The close button's first frame sits at its own size against the right margin, centred
    // vertically in the top margin.
    if (const QImage* close = mock.Img(form, "CloseImage"))
        DrawImageSliced(g, *close, 0, 0, close->width() / 4, close->height(), close->width() / 4,
                        close->height(), w - margins.Right - close->width() / 4,
                        (margins.Top - close->height()) / 2, close->width() / 4, close->height());
    // The caption text starts after the 16-pixel icon, CaptionOffSet and a further 3 pixels, and
    // may be up to 300 pixels wide.
    DrawTextGdi(g, QRectF(margins.Left + 16 + mock.Int(form, "CaptionOffSet") + 3, 0, 300, margins.Top),
                mock.font, 0, QStringLiteral("VornTone 铃声制作"), mock.Col(form, "Caption"));
    for (pugi::xml_node c : formEl.children())
        mock.Control(c);
    // The side frame below the tabs, where the program places it.
    if (auto frame = manager.FindCommonItem(QStringLiteral("Frame"))) {
        // Drawn after all controls, at a fixed spot shifted by the margins, so it covers anything
        // beneath it.
        if (const QImage* img = mock.Img(*frame, "Image"))
            DrawImageSliced(g, *img, 0, 0, img->width(), img->height(), mock.Int(*frame, "SeperateX"),
                            mock.Int(*frame, "SeperateY"), 496 + margins.Left, 95 + margins.Top, 195, 395);
    }
    // Ends painting so the canvas is no longer held by the painter when it is returned.
    g.end();
    return canvas;
}
