/*
 * Generates the default skin as a definition document plus pictures, all from one TSkinLook
 * palette. Painter draws each control's picture pixel by pixel and collects PNG data under the
 * file names that Document's XML refers to. Document copies per-class defaults into the Common
 * section and places the main window's controls with the same layout constants the painted panel
 * captions use, so captions and fields line up. BuildDefaultSkin runs every Painter step and then
 * Document::Build, and PackSkin writes the result into a zip with the definition first. LightLook
 * and DarkLook supply the two palettes, FindCaptionFont picks the face for painted captions, and
 * ProgramIcon draws the application icon at any size.
 */
#include "tools/skinbuilder/DefaultSkin.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <pugixml.hpp>

#include "skin/uQelSkins.h"
#include "tools/skinbuilder/ZipWriter.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Pixel drawing: every shape is set pixel by pixel, so edges stay crisp and corners are either
// opaque or fully transparent.

constexpr int kRadius = 4;

// A check button starts its caption right at its frame's right edge, so every check frame carries
// its own transparent gap on the right.
constexpr int kCheckGap = 4;

// The section panel's row of time edits. A spin edit is never shorter than its font needs (26
// pixels with the 12-pixel CJK face that stands in for the skin's font), so the row is that tall;
// its captions and the play time share its centre.
constexpr int kSpinRowHeight = 26;

// The section track bar is tall enough for a readable waveform behind its track; the settings
// panel below gives up the empty space under its second row to make room.
constexpr int kTrackBarTop = 34, kTrackBarHeight = 68;
// The close look shown above the track bar while a thumb is dragged.
constexpr int kMagnifierHeight = 60;
// With the track bar at 34 and 68 high, the spin row starts at 34 + 68 + 9 = 111.
constexpr int kSpinRowTop = kTrackBarTop + kTrackBarHeight + 9;
// The button row follows the 26-pixel spin row: 111 + 26 + 17 = 154.
constexpr int kSectionButtonTop = kSpinRowTop + kSpinRowHeight + 17;
// A 24-pixel button row plus 16 pixels below it gives the section panel 154 + 24 + 16 = 194
// pixels.
constexpr int kSectionPanelHeight = kSectionButtonTop + 24 + 16;
// The section panel starts at 128, so the settings panel starts at 128 + 194 + 8 = 330 and gets
// 438 - 330 = 108 pixels; the third settings row at 74 plus a 24-pixel control ends at 98, inside
// it.
constexpr int kSettingsPanelTop = 128 + kSectionPanelHeight + 8,
              kSettingsPanelHeight = 438 - kSettingsPanelTop;
// Three rows of settings, the third for the beat snap, spaced evenly in the panel.
constexpr int kSettingsRow1 = 10, kSettingsRow2 = kSettingsRow1 + 32, kSettingsRow3 = kSettingsRow2 + 32;

// Non-premultiplied ARGB cleared to transparent, so every pixel no shape touches stays fully
// transparent in the PNG.
QImage NewImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Clips to the image and skips colours with zero alpha: a transparent colour draws nothing rather
// than erasing, which is why 0 can stand for "no border" in Box calls.
void Put(QImage& image, int x, int y, QRgb c) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(c) != 0)
        image.setPixel(x, y, c);
}

// Covers r inclusively, since QRect's right() and bottom() are its last pixel: a 16-wide rect
// fills 16 columns.
void Fill(QImage& image, const QRect& r, QRgb c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            Put(image, x, y, c);
}

// Tests the pixel's centre against a w x h rectangle with corners rounded to radius: the centre is
// clamped into the rectangle inset by radius and the pixel is inside when within radius of that
// point. With 16 x 16 and radius 4, pixel (0, 0) has centre (0.5, 0.5), clamped point (4, 4),
// distance about 4.95, so it is outside; pixel (1, 1) is about 3.54 away and inside.
bool InsideRounded(int x, int y, int w, int h, int radius) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const double cx = x + 0.5, cy = y + 0.5;
    const double rx = cx < radius ? radius : (cx > w - radius ? w - radius : cx);
    const double ry = cy < radius ? radius : (cy > h - radius ? h - radius : cy);
    return std::hypot(cx - rx, cy - ry) <= radius;
}

// Bit flags for Box's borderSides; kAll is all four together.
enum Side { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8, kAll = 15 };

// A rounded box in r: pixels inside take fill(x, y) (local coordinates), the outermost ring of
// inside pixels takes border. Sides left out of borderSides get no border and square corners.
void Box(QImage& image, const QRect& r, int radius, const std::function<QRgb(int, int)>& fill, QRgb border,
         int borderSides = kAll) {
    const int w = r.width(), h = r.height();
    // A side without border extends past the box so its corners stay square.
    const int ext = 2 * radius + 2;
    // The shape is tested in an enlarged frame: each unbordered side adds ext = 2 * radius + 2
    // pixels beyond the box. With radius 4 and only kTop | kLeft | kRight, ox = oy = 0 and eh = h
    // + 10, so the rounding at the bottom falls outside the visible rows.
    const int ox = (borderSides & kLeft) ? 0 : ext, oy = (borderSides & kTop) ? 0 : ext;
    const int ew = w + ox + ((borderSides & kRight) ? 0 : ext),
              eh = h + oy + ((borderSides & kBottom) ? 0 : ext);
    // Maps a local pixel into the enlarged frame before the rounded test.
    const auto inside = [&](int x, int y) { return InsideRounded(x + ox, y + oy, ew, eh, radius); };
    const auto inBox = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels outside the rounded shape keep whatever the image already held.
            if (!inside(x, y)) continue;
            bool edge = false;
            // Left, right, up and down neighbours, matched by index to kLeft, kRight, kTop and
            // kBottom below.
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                const bool out = !inside(nx[k], ny[k]);
                const bool offBox = !inBox(nx[k], ny[k]);
                const int side = k == 0 ? kLeft : k == 1 ? kRight : k == 2 ? kTop : kBottom;
                // A pixel is border when a neighbour falls outside the shape and either that
                // neighbour still lies inside the box, as at a rounded corner, or it lies beyond a
                // side listed in borderSides; a side left out therefore gets neither a line nor a
                // corner.
                if (out && (!offBox || (borderSides & side))) edge = true;
            }
            // A border with zero alpha means none: edge pixels then take the fill like the rest.
            const QRgb c = edge && qAlpha(border) != 0 ? border : fill(x, y);
            Put(image, r.left() + x, r.top() + y, c);
        }
}

// The same box with one fill colour everywhere.
void Box(QImage& image, const QRect& r, int radius, QRgb fill, QRgb border, int sides = kAll) {
    Box(
        image, r, radius, [fill](int, int) { return fill; }, border, sides);
}

// A pattern of 'X' pixels with its top-left at (x, y).
void Glyph(QImage& image, int x, int y, std::initializer_list<const char*> rows, QRgb c) {
    // Each string is one row; only 'X' sets a pixel, any other character leaves the pixel
    // untouched, and rows may differ in length.
    int dy = 0;
    for (const char* row : rows) {
        for (int dx = 0; row[dx]; ++dx)
            if (row[dx] == 'X') Put(image, x + dx, y + dy, c);
        ++dy;
    }
}

void GlyphCentred(QImage& image, const QRect& cell, std::initializer_list<const char*> rows, QRgb c) {
    const int h = static_cast<int>(rows.size());
    // Centres by the first row's width, so every row of a centred pattern has to be as long as the
    // first. Halves round down: kCross (9 x 9) in a 32 x 24 cell starts at (11, 7).
    const int w = static_cast<int>(std::strlen(*rows.begin()));
    Glyph(image, cell.left() + (cell.width() - w) / 2, cell.top() + (cell.height() - h) / 2, rows, c);
}

// Patterns for Glyph and GlyphCentred; within each, all rows have the same length, as centring
// needs.
const std::initializer_list<const char*> kChevronDown = {"XX...XX", ".XX.XX.", "..XXX..", "...X..."};
const std::initializer_list<const char*> kChevronUp = {"...X...", "..XXX..", ".XX.XX.", "XX...XX"};
const std::initializer_list<const char*> kChevronLeft = {"...X", "..XX", ".XX.", "XX..",
                                                         ".XX.", "..XX", "...X"};
const std::initializer_list<const char*> kSortUp = {"...X...", "..XXX..", ".XXXXX.", "XXXXXXX"};
const std::initializer_list<const char*> kSortDown = {"XXXXXXX", ".XXXXX.", "..XXX..", "...X..."};
const std::initializer_list<const char*> kCheck = {".......X", "......XX", "X....XX.",
                                                   "XX..XX..", ".XXXX...", "..XX...."};
const std::initializer_list<const char*> kCross = {"X.......X", ".X.....X.", "..X...X..",
                                                   "...X.X...", "....X....", "...X.X...",
                                                   "..X...X..", ".X.....X.", "X.......X"};
const std::initializer_list<const char*> kNote = {"...XXXXXX", "...XXXXXX", "...X....X", "...X....X",
                                                  "...X....X", "...X....X", ".XXX..XXX", "XXXX.XXXX",
                                                  "XXXX.XXXX", ".XX...XX."};
const std::initializer_list<const char*> kCart = {"XXX...........", "..X...........", "..XXXXXXXXXXXX",
                                                  "..X.X..X..X..X", "...XXXXXXXXXX.", "...X..X..X.XX.",
                                                  "....XXXXXXXX..", "....X.........", "....XXXXXXXXX.",
                                                  "..............", ".....XX...XX..", ".....XX...XX.."};
const std::initializer_list<const char*> kNew = {"X..X.XXX.X...X", "XX.X.X...X...X", "X.XX.XXX.X.X.X",
                                                 "X..X.X...X.X.X", "X..X.XXX..X.X."};
const std::initializer_list<const char*> kPlus = {"..X..", "..X..", "XXXXX", "..X..", "..X.."};
const std::initializer_list<const char*> kMinus = {".....", ".....", "XXXXX", ".....", "....."};

// Frames side by side: frame i covers x in [i * w, (i + 1) * w).
QRect Frame(int i, int w, int h, int row = 0) {
    // row picks a second strip below the first, as the down arrows use: Frame(2, 11, 7, 1) is the
    // rectangle at (22, 7) of size 11 x 7.
    return QRect(i * w, row * h, w, h);
}

// Encodes into memory; a failed save leaves the array empty.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A dollar sign followed by eight zero-padded upper-case hex digits in alpha, red, green, blue
// order: 0xFF2F7CF6 becomes "$FF2F7CF6".
QString Color(QRgb c) {
    return QStringLiteral("$") + QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
}

// ---------------------------------------------------------------------------------------------
// The pictures

struct Painter {
    // The palette is held by reference, so it has to outlive the Painter; BuildDefaultSkin keeps
    // both in one scope.
    const TSkinLook& look;
    QString font;
    // Each picture's archive name and PNG data in drawing order; PackSkin stores them in this
    // order.
    std::vector<std::pair<QString, QByteArray>> files;

    void Add(const QString& name, const QImage& image) { files.emplace_back(name, Png(image)); }

    // Words drawn into a picture, vertically centred in r.
    void Text(QImage& image, const QRect& r, const QString& text, QRgb c,
              Qt::Alignment align = Qt::AlignLeft) {
        // Without a caption font no words are drawn at all; the panel pictures then carry only
        // their boxes.
        if (font.isEmpty()) return;
        QPainter p(&image);
        QFont f(font);
        // 12 pixels is the face size the spin row's 26-pixel height was taken from; full hinting
        // keeps the small strokes on whole pixels.
        f.setPixelSize(12);
        f.setHintingPreference(QFont::PreferFullHinting);
        p.setFont(f);
        p.setPen(QColor::fromRgba(c));
        // Always one line; the text is not wrapped to fit r.
        p.drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    // The window: caption bar, divider, body; rounded corners transparent.
    void Form() {
        // Rows 0 to 29 take the caption colour, row 30 the divider and rows 31 and below the body,
        // inside a FrameBorder outline; the document's top margin of 31 matches where this body
        // begins.
        QImage image = NewImage(16, 40);
        Box(
            image, image.rect(), kRadius,
            [&](int, int y) { return y < 30    ? look.CaptionBack
                                     : y == 30 ? look.Divider
                                               : look.WindowBack; },
            look.FrameBorder);
        Add(QStringLiteral("form.png"), image);

        // Four 32 x 24 frames for normal, hot, pressed and disabled: the cross is muted when idle,
        // white when hot or pressed and greyed when disabled.
        QImage close = NewImage(4 * 32, 24);
        const QRgb glyph[4] = {look.TextMuted, look.OnAccent, look.OnAccent, look.TextDisabled};
        for (int i = 0; i < 4; ++i) {
            const QRect f = Frame(i, 32, 24);
            // The whole cell takes the click: a backdrop of the caption's colour, all but invisible,
            // under the cross (a control lets clicks through where it paints nothing).
            Fill(close, f,
                 qRgba(qRed(look.CaptionBack), qGreen(look.CaptionBack), qBlue(look.CaptionBack), 1));
            // Only the hot and pressed frames get a red rounded backdrop, 2 pixels in from each
            // side and without an outline.
            if (i == 1 || i == 2)
                Box(close, f.adjusted(2, 0, -2, 0), kRadius, i == 1 ? look.Danger : look.DangerDown, 0);
            GlyphCentred(close, f, kCross, glyph[i]);
        }
        Add(QStringLiteral("form_close.png"), close);

        // Four 16 x 16 frames of the note glyph placed at (4, 3) in each: accent first, the hot
        // accent for frames 1 and 2, disabled grey last.
        QImage icon = NewImage(4 * 16, 16);
        for (int i = 0; i < 4; ++i)
            Glyph(icon, i * 16 + 4, 3, kNote,
                  i == 3   ? look.TextDisabled
                  : i == 0 ? look.Accent
                           : look.AccentHot);
        Add(QStringLiteral("form_icon.png"), icon);
    }

    // Four state frames side by side, each a rounded box in its own fill and border.
    QImage ButtonFrames(QRgb const fills[4], QRgb const borders[4], int w, int h) {
        QImage image = NewImage(4 * w, h);
        for (int i = 0; i < 4; ++i)
            Box(image, Frame(i, w, h), kRadius, fills[i], borders[i]);
        return image;
    }

    void Buttons() {
        // Disabled stays close to the panel, never sunk deeper than a pressed button.
        const QRgb fills[4] = {look.Control, look.ControlHot, look.ControlDown, look.ButtonDisabled};
        // Hot and pressed normal buttons show the accent only in their border.
        const QRgb borders[4] = {look.ControlBorder, look.Accent, look.AccentDown, look.BorderDisabled};
        Add(QStringLiteral("btn.png"), ButtonFrames(fills, borders, 24, 24));
        // Primary buttons are solid: each border equals its fill, so no outline shows.
        const QRgb pFills[4] = {look.Accent, look.AccentHot, look.AccentDown, look.AccentDisabled};
        const QRgb pBorders[4] = {look.Accent, look.AccentHot, look.AccentDown, look.AccentDisabled};
        Add(QStringLiteral("btn_primary.png"), ButtonFrames(pFills, pBorders, 24, 24));
    }

    void CheckButtons() {
        // Eight frames, each a 16 x 16 box and the gap: unchecked normal, hot, down, disabled, then
        // the same checked.
        constexpr int kCheckW = 16 + kCheckGap;
        // Eight 20-pixel frames make a 160 x 16 strip; each box is inset 1 pixel to 14 x 14, so
        // its frame's last 5 columns (the inset plus kCheckGap) stay transparent.
        QImage image = NewImage(8 * kCheckW, 16);
        for (int i = 0; i < 8; ++i) {
            const int state = i % 4;
            const bool checked = i >= 4;
            const QRect box = QRect(i * kCheckW, 0, 16, 16).adjusted(1, 1, -1, -1);
            QRgb fill = state == 3 ? look.ControlDisabled : state == 2 ? look.ControlDown : look.Control;
            // Unchecked boxes get an accent border when hot or pressed and the plain border only
            // in the normal state.
            QRgb border = state == 3 ? look.BorderDisabled : state == 0 ? look.ControlBorder : look.Accent;
            if (checked) {
                fill = state == 3   ? look.AccentDisabled
                       : state == 1 ? look.AccentHot
                       : state == 2 ? look.AccentDown
                                    : look.Accent;
                // Checked boxes are solid in their accent shade, with a white tick.
                border = fill;
            }
            Box(image, box, 3, fill, border);
            if (checked) GlyphCentred(image, box, kCheck, look.OnAccent);
        }
        Add(QStringLiteral("check.png"), image);

        // The play switch: a round accent button with play (unchecked) or pause (checked).
        constexpr int kPlayW = 20 + kCheckGap;
        // Eight 24 x 20 frames; each button is an 18 x 18 box with radius 9, which makes a full
        // circle 1 pixel in.
        QImage play = NewImage(8 * kPlayW, 20);
        for (int i = 0; i < 8; ++i) {
            const int state = i % 4;
            const QRect f = QRect(i * kPlayW, 0, 20, 20).adjusted(1, 1, -1, -1);
            const QRgb fill = state == 3   ? look.AccentDisabled
                              : state == 1 ? look.AccentHot
                              : state == 2 ? look.AccentDown
                                           : look.Accent;
            Box(play, f, 9, fill, fill);
            if (i < 4) {
                // The play triangle: row k (0 to 8) is min(k, 8 - k) + 1 pixels wide, capped at 5,
                // starting 7 pixels in and 4 down; rows 0 and 8 are 1 pixel, row 4 is 5.
                for (int k = 0; k < 9; ++k)
                    for (int x = 0; x <= std::min(k, 8 - k) && x < 5; ++x)
                        Put(play, f.left() + 7 + x, f.top() + 4 + k, look.OnAccent);
            } else {
                // Pause: two 3 x 8 bars at 5 and 10 pixels in, with a 2-pixel gap between them.
                Fill(play, QRect(f.left() + 5, f.top() + 5, 3, 8), look.OnAccent);
                Fill(play, QRect(f.left() + 10, f.top() + 5, 3, 8), look.OnAccent);
            }
        }
        Add(QStringLiteral("play.png"), play);
    }

    void ComboAndSpin() {
        // Four 17 x 22 frames of the drop button: only hot and pressed get a rounded backdrop 1
        // pixel in; the chevron is muted, accent when hot or pressed, greyed when disabled.
        QImage combo = NewImage(4 * 17, 22);
        for (int i = 0; i < 4; ++i) {
            const QRect f = Frame(i, 17, 22);
            if (i == 1 || i == 2)
                Box(combo, f.adjusted(1, 1, -1, -1), 3, i == 1 ? look.ControlHot : look.ControlDown, 0);
            GlyphCentred(combo, f, kChevronDown,
                         i == 3   ? look.TextDisabled
                         : i == 0 ? look.TextMuted
                                  : look.Accent);
        }
        Add(QStringLiteral("combo_btn.png"), combo);

        // Four columns (normal, hot, pressed, disabled), two rows (up, down); drawn on the spin
        // edit's light field.
        QImage spin = NewImage(4 * 11, 2 * 7);
        for (int i = 0; i < 4; ++i) {
            const QRgb c = i == 3   ? look.FieldDisabled
                           : i == 0 ? look.FieldMuted
                           : i == 1 ? look.Accent
                                    : look.AccentDown;
            GlyphCentred(spin, Frame(i, 11, 7, 0), kChevronUp, c);
            GlyphCentred(spin, Frame(i, 11, 7, 1), kChevronDown, c);
        }
        Add(QStringLiteral("spin_arrows.png"), spin);
    }

    void Led() {
        // Twelve 16 x 24 cells: digits 0-9, colon, minus; unlit segments stay faintly visible.
        static const char* const kSegments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                                  "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
        QImage image = NewImage(12 * 16, 24);
        for (int cell = 0; cell < 12; ++cell) {
            const int x0 = cell * 16;
            // Segment columns run from l = x0 + 3 to r = x0 + 12 and rows from t = 2 to b = 21
            // with the middle bar at m = 11; each segment is 2 pixels thick and stops 2 short of
            // the corners, so neighbouring segments never touch.
            const int l = x0 + 3, r = x0 + 12, t = 2, b = 21, m = 11;
            // The usual seven-segment letters: a top, b upper right, c lower right, d bottom, e
            // lower left, f upper left, g middle.
            const auto seg = [&](char s, QRgb c) {
                switch (s) {
                case 'a':
                    Fill(image, QRect(QPoint(l + 2, t), QPoint(r - 2, t + 1)), c);
                    break;
                case 'b':
                    Fill(image, QRect(QPoint(r - 1, t + 2), QPoint(r, m - 1)), c);
                    break;
                case 'c':
                    Fill(image, QRect(QPoint(r - 1, m + 2), QPoint(r, b - 2)), c);
                    break;
                case 'd':
                    Fill(image, QRect(QPoint(l + 2, b - 1), QPoint(r - 2, b)), c);
                    break;
                case 'e':
                    Fill(image, QRect(QPoint(l, m + 2), QPoint(l + 1, b - 2)), c);
                    break;
                case 'f':
                    Fill(image, QRect(QPoint(l, t + 2), QPoint(l + 1, m - 1)), c);
                    break;
                case 'g':
                    Fill(image, QRect(QPoint(l + 2, m), QPoint(r - 2, m + 1)), c);
                    break;
                }
            };
            if (cell < 10) {
                // All seven segments are laid down unlit first, then the digit's segments from
                // kSegments are drawn over them lit; this QByteArray holds exactly the seven
                // letters, without a terminator.
                for (char s : QByteArray("abcdefg"))
                    seg(s, look.LedOff);
                for (const char* s = kSegments[cell]; *s; ++s)
                    seg(*s, look.Accent);
            } else if (cell == 10) {
                // The colon is two 2 x 2 dots at rows 7 and 15, and the minus lights only the
                // middle bar; neither draws unlit segments.
                Fill(image, QRect(x0 + 7, 7, 2, 2), look.Accent);
                Fill(image, QRect(x0 + 7, 15, 2, 2), look.Accent);
            } else {
                seg('g', look.Accent);
            }
        }
        Add(QStringLiteral("led_digits.png"), image);
    }

    void Progress() {
        // A 12 x 12 outlined frame; the filled picture below is inset one row at the top and
        // bottom.
        QImage frame = NewImage(12, 12);
        Box(frame, frame.rect(), kRadius, look.Control, look.ControlBorder);
        Add(QStringLiteral("progress_frame.png"), frame);
        QImage full = NewImage(12, 12);
        Box(full, full.rect().adjusted(0, 1, 0, -1), 3, look.ProgressFill, look.ProgressFill);
        Add(QStringLiteral("progress_full.png"), full);
    }

    void TrackBar() {
        // Two cells (enabled, disabled) of a 6-pixel rounded track.
        QImage back = NewImage(2 * 12, 6);
        // The enabled track in the first cell, the disabled one in the second; the selected strip
        // below uses the accent shades in the same layout.
        Box(back, Frame(0, 12, 6), 3, look.Track, look.Track);
        Box(back, Frame(1, 12, 6), 3, look.TrackDisabled, look.TrackDisabled);
        Add(QStringLiteral("track_back.png"), back);
        QImage selected = NewImage(2 * 12, 6);
        Box(selected, Frame(0, 12, 6), 3, look.Accent, look.Accent);
        Box(selected, Frame(1, 12, 6), 3, look.AccentDisabled, look.AccentDisabled);
        Add(QStringLiteral("track_selected.png"), selected);

        // Section thumbs below the track (a pointer up), the play thumb above it (a pointer down
        // with a line through the track). Cells of 12 x 44: normal, hot, pressed, disabled.
        const QRgb fills[4] = {look.Control, look.ControlHot, look.ControlDown, look.PanelBack};
        const QRgb edges[4] = {look.Accent, look.AccentHot, look.AccentDown, look.TrackDisabled};
        QImage bottom = NewImage(4 * 12, 44);
        QImage top = NewImage(4 * 12, 44);
        for (int i = 0; i < 4; ++i) {
            const int x0 = i * 12;
            // Pointer up: tip at row 26 on columns 5..6, widening to 12 pixels, body to row 37.
            for (int y = 26; y <= 37; ++y) {
                // half = min(y - 26, 5): row 26 spans columns 5 and 6, rows 31 and below columns 0
                // to 11; the sides, the tip row and the bottom row 37 take the edge colour.
                const int half = std::min(y - 26, 5);
                for (int x = 5 - half; x <= 6 + half; ++x) {
                    const bool edge = x == 5 - half || x == 6 + half || y == 26 || y == 37;
                    Put(bottom, x0 + x, y, edge ? edges[i] : fills[i]);
                }
            }
            // Pointer down: body rows 6..12, tip to row 17, a 2-pixel line on to row 25.
            for (int y = 6; y <= 17; ++y) {
                // Rows 6 to 12 are 12 pixels wide (half 5); below them half shrinks by one per row
                // until row 17 spans columns 5 and 6. Only the top row and the sides are edged.
                const int half = y <= 12 ? 5 : 5 - (y - 12);
                for (int x = 5 - half; x <= 6 + half; ++x) {
                    const bool edge = x == 5 - half || x == 6 + half || y == 6;
                    Put(top, x0 + x, y, edge ? edges[i] : fills[i]);
                }
            }
            // The line covers columns 5 and 6, rows 17 to 25, in the edge colour.
            Fill(top, QRect(x0 + 5, 17, 2, 9), edges[i]);
        }
        Add(QStringLiteral("thumb_bottom.png"), bottom);
        Add(QStringLiteral("thumb_top.png"), top);
    }

    void Tabs() {
        QImage back = NewImage(8, 34);
        // The strip under the tabs: transparent except a border line on its last row, 33.
        Fill(back, QRect(0, 33, 8, 1), look.PanelBorder);
        Add(QStringLiteral("tab_back.png"), back);
        // Frames: 0 normal, 1 hot, 2 selected, 3 selected and hot; 24 x 34, open at the bottom.
        QImage tab = NewImage(4 * 24, 34);
        // The hot tab covers rows 4 to 32 of its frame: a row-hot fill with no outline and no
        // rounding at the bottom.
        Box(tab, Frame(1, 24, 34).adjusted(0, 4, 0, -1), kRadius, look.RowHot, 0, kTop | kLeft | kRight);
        for (int i = 2; i < 4; ++i) {
            // Selected tabs start 2 rows down and reach the frame's bottom, outlined on three
            // sides only, so the bottom stays open.
            const QRect f = Frame(i, 24, 34).adjusted(0, 2, 0, 0);
            Box(
                tab, f, kRadius, [&](int, int y) { return y < 2 ? look.Accent : look.PanelBack; },
                look.PanelBorder, kTop | kLeft | kRight);
            // Repaints the first two rows in the accent from 2 pixels in on each side, over the
            // top border line, leaving the outline only at the rounded corners.
            Fill(tab, QRect(f.left() + 2, f.top(), f.width() - 4, 2), look.Accent);
        }
        Add(QStringLiteral("tab.png"), tab);
        QImage btn = NewImage(4 * 12, 12);
        // Four 12 x 12 frames of the tab list button: backdrop only when hot or pressed, chevron
        // muted or greyed.
        for (int i = 0; i < 4; ++i) {
            if (i == 1 || i == 2)
                Box(btn, Frame(i, 12, 12), 3, i == 1 ? look.ControlHot : look.ControlDown, 0);
            GlyphCentred(btn, Frame(i, 12, 12), kChevronDown, i == 3 ? look.TextDisabled : look.TextMuted);
        }
        Add(QStringLiteral("tab_btn.png"), btn);
        QImage scroll = NewImage(4 * 14, 14);
        // Unlike the drop buttons, the tab scroll buttons outline their hot and pressed backdrops.
        for (int i = 0; i < 4; ++i) {
            if (i == 1 || i == 2)
                Box(scroll, Frame(i, 14, 14), 3, i == 1 ? look.ControlHot : look.ControlDown,
                    look.ControlBorder);
            GlyphCentred(scroll, Frame(i, 14, 14), kChevronLeft, i == 3 ? look.TextDisabled : look.TextMuted);
        }
        Add(QStringLiteral("tab_scroll.png"), scroll);
    }

    void Panels() {
        // The 16 x 16 panel picture, also used by the Frame class in the document.
        QImage panel = NewImage(16, 16);
        Box(panel, panel.rect(), kRadius, look.PanelBack, look.PanelBorder);
        Add(QStringLiteral("panel.png"), panel);

        // The section and settings panels carry their field captions, at the panels' exact size; a
        // second picture of each carries them in English.
        const QRgb t = look.TextMuted;
        // Captions share the spin row's top and height, so vertical centring puts them level with
        // the edits MainWindow places on that row.
        const int y = kSpinRowTop, h = kSpinRowHeight;
        const int r1 = kSettingsRow1, r2 = kSettingsRow2;
        for (const bool english : {false, true}) {
            const auto say = [english](const char16_t* chinese, const char* inEnglish) {
                return english ? QString::fromLatin1(inEnglish) : QString::fromUtf16(chinese);
            };
            QImage klingmo = NewImage(482, kSectionPanelHeight);
            Box(klingmo, klingmo.rect(), kRadius, look.PanelBack, look.PanelBorder);
            // English words are wider: they end where the Chinese ones end, before their boxes.
            Text(klingmo, english ? QRect(4, y, 34, h) : QRect(12, y, 28, h), say(u"起点", "Start"), t,
                 english ? Qt::AlignRight : Qt::AlignLeft);
            // Unit captions follow their edits: the minute edit ends at 80 and its unit starts at
            // 84, the second edit ends at 156 and its unit starts at 160; the end pair repeats
            // this after the edits at 224 to 264 and 284 to 340.
            Text(klingmo, QRect(84, y, 14, h), say(u"分", "m"), t);
            Text(klingmo, QRect(160, y, 14, h), say(u"秒", "s"), t);
            // The end caption spans 196 to 224, where edtCutEndMin begins.
            Text(klingmo, QRect(196, y, 28, h), say(u"终点", "End"), t);
            Text(klingmo, QRect(268, y, 14, h), say(u"分", "m"), t);
            Text(klingmo, QRect(344, y, 14, h), say(u"秒", "s"), t);
            Add(english ? QStringLiteral("panel_section_en.png") : QStringLiteral("panel_section.png"),
                klingmo);

            QImage config = NewImage(482, kSettingsPanelHeight);
            Box(config, config.rect(), kRadius, look.PanelBack, look.PanelBorder);
            // The millisecond units start at 150, just after the fade edits that end at 145.
            Text(config, QRect(150, r1, 28, 24), say(u"毫秒", "ms"), t);
            Text(config, QRect(150, r2, 28, 24), say(u"毫秒", "ms"), t);
            // Both versions of the format caption end at 228 (180 + 48 and 200 + 28), 4 pixels
            // before cbxRingFormat at 232.
            Text(config, QRect(english ? 180 : 200, r1, english ? 48 : 28, 24), say(u"格式", "Format"), t,
                 english ? Qt::AlignRight : Qt::AlignLeft);
            // The channel and volume captions end at 364 (320 + 44 and 336 + 28), before their
            // combos at 368.
            Text(config, QRect(english ? 320 : 336, r1, english ? 44 : 28, 24), say(u"声道", "Audio"), t,
                 english ? Qt::AlignRight : Qt::AlignLeft);
            Text(config, QRect(english ? 320 : 336, r2, english ? 44 : 28, 24), say(u"音量", "Level"), t,
                 english ? Qt::AlignRight : Qt::AlignLeft);
            Add(english ? QStringLiteral("panel_settings_en.png") : QStringLiteral("panel_settings.png"),
                config);
        }
    }

    void ListsAndBars() {
        QImage back = NewImage(16, 16);
        Box(back, back.rect(), kRadius, look.PanelBack, look.PanelBorder);
        Add(QStringLiteral("list_back.png"), back);
        // Two 9 x 9 boxes, the plus in the first and the minus in the second.
        QImage expand = NewImage(2 * 9, 9);
        for (int i = 0; i < 2; ++i) {
            Box(expand, Frame(i, 9, 9), 2, look.Control, look.ControlBorder);
            GlyphCentred(expand, Frame(i, 9, 9), i == 0 ? kPlus : kMinus, look.TextMuted);
        }
        Add(QStringLiteral("list_expand.png"), expand);
        QImage check = NewImage(8 * 13, 13);
        for (int i = 0; i < 8; ++i) {
            const bool checked = i >= 4;
            // The first four frames are unchecked and drawn alike; of the checked ones only the
            // last, frame 7, takes the disabled accent.
            const QRgb fill = checked ? (i == 7 ? look.AccentDisabled : look.Accent) : look.Control;
            Box(check, Frame(i, 13, 13), 3, fill, checked ? fill : look.ControlBorder);
            if (checked) GlyphCentred(check, Frame(i, 13, 13), kCheck, look.OnAccent);
        }
        Add(QStringLiteral("list_check.png"), check);

        // Scroll bar, 12 pixels thick.
        QImage track = NewImage(4 * 12, 12);
        // Track frames in state order, filled edge to edge without rounding.
        const QRgb trackFill[4] = {look.RowAlt, look.RowHot, look.ControlDown, look.ControlDisabled};
        for (int i = 0; i < 4; ++i)
            Fill(track, Frame(i, 12, 12), trackFill[i]);
        Add(QStringLiteral("scroll_back.png"), track);
        QImage arrows = NewImage(4 * 12, 2 * 12);
        for (int i = 0; i < 4; ++i) {
            // Up arrows in the top row, down arrows in the bottom row, coloured by state as the
            // other arrows are.
            const QRgb c = i == 3 ? look.TextDisabled : i == 0 ? look.TextMuted : look.Accent;
            GlyphCentred(arrows, Frame(i, 12, 12, 0), kChevronUp, c);
            GlyphCentred(arrows, Frame(i, 12, 12, 1), kChevronDown, c);
        }
        Add(QStringLiteral("scroll_btn.png"), arrows);
        QImage thumb = NewImage(4 * 12, 16);
        const QRgb thumbFill[4] = {look.ControlBorder, look.TextDisabled, look.Accent, look.BorderDisabled};
        for (int i = 0; i < 4; ++i)
            Box(thumb, Frame(i, 12, 16).adjusted(2, 0, -2, 0), kRadius, thumbFill[i], thumbFill[i]);
        Add(QStringLiteral("scroll_thumb.png"), thumb);

        QImage column = NewImage(4 * 16, 24);
        const QRgb colFill[4] = {look.PanelBack, look.RowHot, look.ControlDown, look.ControlDisabled};
        for (int i = 0; i < 4; ++i) {
            // Each header frame: background, a border line on its bottom row 23 and a divider on
            // its last column from row 4 to 19.
            Fill(column, Frame(i, 16, 24), colFill[i]);
            Fill(column, QRect(i * 16, 23, 16, 1), look.PanelBorder);
            Fill(column, QRect(i * 16 + 15, 4, 1, 16), look.Divider);
        }
        Add(QStringLiteral("head_column.png"), column);
        QImage sort = NewImage(2 * 8, 5);
        // The 7 x 4 sort patterns in 8 x 5 frames start at (0, 0), since (8 - 7) / 2 and (5 - 4) /
        // 2 both round down to 0.
        GlyphCentred(sort, Frame(0, 8, 5), kSortUp, look.TextMuted);
        GlyphCentred(sort, Frame(1, 8, 5), kSortDown, look.TextMuted);
        Add(QStringLiteral("head_sort.png"), sort);
    }

    void ListPictures() {
        QImage cart = NewImage(16, 16);
        // The 14 x 12 cart pattern centred in 16 x 16 starts at (1, 2).
        GlyphCentred(cart, cart.rect(), kCart, look.Accent);
        Add(QStringLiteral("item_shopcart.png"), cart);
        QImage badge = NewImage(20, 11);
        // A solid red 20 x 11 box with the kNew pattern in opaque white at (3, 3), covering 14 x 5
        // of it.
        Box(badge, badge.rect(), 3, look.Danger, look.Danger);
        Glyph(badge, 3, 3, kNew, 0xFFFFFFFF);
        Add(QStringLiteral("list_new.png"), badge);
    }

    void Preview() {
        // A 160 x 120 miniature of the window in the same palette: a 14-row caption, two panels on
        // the left and one on the right, a track with an accent section and an accent button.
        QImage preview = NewImage(160, 120);
        Box(
            preview, preview.rect(), kRadius,
            [&](int, int y) { return y < 14    ? look.CaptionBack
                                     : y == 14 ? look.Divider
                                               : look.WindowBack; },
            look.FrameBorder);
        Box(preview, QRect(6, 20, 100, 30), 3, look.PanelBack, look.PanelBorder);
        Box(preview, QRect(6, 56, 100, 40), 3, look.PanelBack, look.PanelBorder);
        Box(preview, QRect(12, 70, 88, 3), 1, look.Track, look.Track);
        Box(preview, QRect(30, 70, 50, 3), 1, look.Accent, look.Accent);
        Box(preview, QRect(112, 20, 42, 94), 3, look.PanelBack, look.PanelBorder);
        Box(preview, QRect(36, 102, 40, 10), 3, look.Accent, look.Accent);
        // JPEG keeps no alpha, so the transparent corners are flattened onto the window colour
        // first.
        QImage flat(preview.size(), QImage::Format_RGB32);
        flat.fill(look.WindowBack);
        QPainter(&flat).drawImage(0, 0, preview);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Added under kSkinPreviewName only when encoding at quality 92 succeeds; otherwise the
        // skin carries no preview.
        if (flat.save(&buffer, "JPG", 92)) files.emplace_back(kSkinPreviewName, bytes);
    }
};

// ---------------------------------------------------------------------------------------------
// The document

using Attrs = std::vector<std::pair<const char*, QString>>;

// Appends name under parent with the attributes in the given order, values written as UTF-8.
pugi::xml_node Element(pugi::xml_node parent, const char* name, const Attrs& attrs) {
    pugi::xml_node el = parent.append_child(name);
    for (const auto& [key, value] : attrs)
        el.append_attribute(key) = value.toUtf8().constData();
    return el;
}

// Four numbers joined by commas: Rect(1, 31, 1, 1) gives "1,31,1,1".
QString Rect(int a, int b, int c, int d) {
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// Where the window's caption and border put the designed client area.
constexpr int kClientLeft = 1, kClientTop = 31;
// The main window as designed (703 x 493) inside the frame's margins; stated in the skin so that
// switching back from a skin that misplaced the window gives it its usable size again.
constexpr int kMainWidth = kClientLeft + 703 + 1, kMainHeight = kClientTop + 493 + 1;

struct Document {
    const TSkinLook& look;
    // Per-class default attributes, filled by BuildCommon; every lookup uses at(), which throws
    // for a class not yet filled, so BuildCommon has to run before Class, Control or MainWindow.
    std::map<QString, Attrs> common;

    // The face name every font attribute carries.
    const QString kFontName = QStringLiteral("宋体");

    // Returns a copy, so a control's overrides never change the defaults the next control starts
    // from.
    Attrs Class(const QString& name) const { return common.at(name); }

    // Picture names refer to the files the Painter adds; every colour comes from look through
    // Color.
    void BuildCommon() {
        const QString text = Color(look.Text);
        // Margins of 1, 31, 1, 1 match form.png, whose body starts below the 30 caption rows and
        // the divider row.
        common[QStringLiteral("TQelForm")] = {{"Image", "form.png"},
                                              {"SeperateX", "8"},
                                              {"SeperateY", "34"},
                                              {"BackColor", Color(look.WindowBack)},
                                              {"Margins", Rect(kClientLeft, kClientTop, 1, 1)},
                                              {"CloseImage", "form_close.png"},
                                              {"Icon", "form_icon.png"},
                                              {"Caption", text},
                                              {"CaptionOffSet", "4"}};
        // The same panel picture as TQelPanel, with 1-pixel margins.
        common[QStringLiteral("Frame")] = {{"Image", "panel.png"},
                                           {"SeperateX", "8"},
                                           {"SeperateY", "8"},
                                           {"BackColor", Color(look.PanelBack)},
                                           {"Margins", Rect(1, 1, 1, 1)}};
        common[QStringLiteral("Focus")] = {{"Color", Color(look.FocusRing)},
                                           {"HaloColor", Color(look.FocusHalo)}};
        common[QStringLiteral("Menu")] = {{"BackColor", Color(look.PanelBack)},
                                          {"BannerColor", Color(look.WindowBack)},
                                          {"FrameColor", Color(look.PanelBorder)},
                                          {"SelectedColor", Color(look.ControlDown)},
                                          {"FontColor", text},
                                          {"SelectedFontColor", text},
                                          {"DisableFontColor", Color(look.TextDisabled)}};
        // Buttons and check buttons start from the plain pictures; MainWindow swaps in
        // btn_primary.png or play.png for single controls.
        common[QStringLiteral("TQelButton")] = {
            {"Image", "btn.png"}, {"FontColor", text}, {"FontName", kFontName}, {"FontSize", "9"}};
        common[QStringLiteral("TQelCheckButton")] = {
            {"Image", "check.png"}, {"FontColor", text}, {"FontName", kFontName}, {"FontSize", "9"}};
        common[QStringLiteral("TQelLabel")] = {
            {"FontName", kFontName}, {"FontSize", "9"}, {"FontColor", text}};
        // The edit reads "DisableColor" as its read-only background and "ReadOnlyColor" as its
        // disabled one.
        common[QStringLiteral("TQelEdit")] = {{"FontColor", text},
                                              {"BorderColor", Color(look.ControlBorder)},
                                              {"BackColor", Color(look.Control)},
                                              {"DisableColor", Color(look.ControlReadOnly)},
                                              {"ReadOnlyColor", Color(look.ControlDisabled)}};
        common[QStringLiteral("TQelComboBox")] = {{"BtnImage", "combo_btn.png"},
                                                  {"FontColor", text},
                                                  {"BorderColor", Color(look.ControlBorder)},
                                                  {"BackColor", Color(look.Control)}};
        common[QStringLiteral("TQelSpinEdit")] = {{"BorderColor", Color(look.ControlBorder)},
                                                  {"ArrowImage", "spin_arrows.png"},
                                                  {"FontColor", Color(look.FieldText)},
                                                  {"BackColor", Color(look.FieldBack)}};
        common[QStringLiteral("TQelLedTimer")] = {{"Image", "led_digits.png"}, {"DigitalCount", "6"}};
        common[QStringLiteral("TQelProgress")] = {
            {"FontColor", text}, {"FrameImage", "progress_frame.png"}, {"FullImage", "progress_full.png"}};
        common[QStringLiteral("TQelSectionTrackBar")] = {{"BackImage", "track_back.png"},
                                                         {"SelectedImage", "track_selected.png"},
                                                         {"ThumbnailBottomImage", "thumb_bottom.png"},
                                                         {"ThumbnailTopImage", "thumb_top.png"},
                                                         {"WaveColor", Color(look.Wave)},
                                                         {"WaveSelectedColor", Color(look.WaveSelected)}};
        // The section's accent on the control colour, the point in the warning red, and the ground
        // beyond the song's ends as flat as a disabled control.
        common[QStringLiteral("TQelMagnifier")] = {{"BackColor", Color(look.Control)},
                                                   {"WaveColor", Color(look.Accent)},
                                                   {"PointColor", Color(look.Danger)},
                                                   {"BorderColor", Color(look.ControlBorder)},
                                                   {"OutsideColor", Color(look.ControlDisabled)}};
        common[QStringLiteral("TQelTabControl")] = {{"BackImage", "tab_back.png"},
                                                    {"Margins", Rect(0, 0, 0, 0)},
                                                    {"TabImage", "tab.png"},
                                                    {"TabMargin", "12"},
                                                    {"TabSpace", "2"},
                                                    {"BtnImage", "tab_btn.png"},
                                                    {"BtnOffset", "2"},
                                                    {"FontColor", Color(look.TextMuted)},
                                                    {"FontIndexColor", text},
                                                    {"ScrollBtnImage", "tab_scroll.png"},
                                                    {"FontName", kFontName},
                                                    {"FontSize", "9"}};
        common[QStringLiteral("TQelPanel")] = {{"Margins", Rect(0, 0, 0, 0)},
                                               {"Image", "panel.png"},
                                               {"SeperateX", "8"},
                                               {"SeperateY", "8"},
                                               {"BackColor", Color(look.PanelBack)}};
        common[QStringLiteral("TQelTreeList")] = {{"BackImage", "list_back.png"},
                                                  {"ExpandCollapseImage", "list_expand.png"},
                                                  {"CheckImage", "list_check.png"},
                                                  {"FontColor", text},
                                                  {"SelectFontColor", Color(look.OnAccent)},
                                                  {"SelectColor1", Color(look.AccentHot)},
                                                  {"SelectColor2", Color(look.Accent)},
                                                  {"BackColor1", Color(look.PanelBack)},
                                                  {"BackColor2", Color(look.RowAlt)},
                                                  {"HotColor", Color(look.RowHot)},
                                                  {"BorderColor", Color(look.PanelBorder)},
                                                  {"FontName", kFontName},
                                                  {"FontSize", "9"}};
        common[QStringLiteral("TQelScrollBar")] = {{"BtnImage", "scroll_btn.png"},
                                                   {"BackImage", "scroll_back.png"},
                                                   {"ThumbnailImage", "scroll_thumb.png"}};
        common[QStringLiteral("TQelHeadControl")] = {{"ColumnImage", "head_column.png"},
                                                     {"SortImage", "head_sort.png"},
                                                     {"FontColor", text},
                                                     {"FontName", kFontName},
                                                     {"FontSize", "9"}};
    }

    // A control of the main window: its class's looks, its place, and what differs.
    pugi::xml_node Control(pugi::xml_node parent, const char* name, const QString& cls, QRect bounds,
                           const Attrs& overrides = {}) {
        // Overrides replace an attribute of the same key in place, keeping the class's order, or
        // are appended when the class lacks it.
        Attrs attrs = Class(cls);
        for (const auto& [key, value] : overrides) {
            auto it = std::find_if(attrs.begin(), attrs.end(),
                                   [&](const auto& kv) { return std::strcmp(kv.first, key) == 0; });
            if (it != attrs.end())
                it->second = value;
            else
                attrs.emplace_back(key, value);
        }
        // Anchors and then Position are inserted at the front, so every control starts with its
        // Position, followed by the anchors "left,top".
        attrs.insert(attrs.begin(), {"Anchors", QStringLiteral("left,top")});
        attrs.insert(attrs.begin(),
                     {"Position", Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height())});
        return Element(parent, name, attrs);
    }

    // Fills the class defaults, then writes the declaration, the Skin root with format version 6,
    // name, author and colour scheme, the Common section, the Normal window and a Mini entry that
    // redirects to Normal, and returns it all as UTF-8 text indented by two spaces.
    QByteArray Build() {
        BuildCommon();
        pugi::xml_document doc;
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        pugi::xml_node root = doc.append_child("Skin");
        root.append_attribute("version") = "6";
        root.append_attribute("name") = look.Name.toUtf8().constData();
        root.append_attribute("author") = "VornTone";
        root.append_attribute("colorscheme") = look.Dark ? "dark" : "light";

        pugi::xml_node commonEl = root.append_child("Common");
        // Fixes the order of the Common section, which the map would sort alphabetically; each
        // name must be one BuildCommon filled or at() throws, and all 19 classes it fills are
        // listed.
        static const char* const kOrder[] = {"TQelForm",
                                             "Frame",
                                             "Focus",
                                             "Menu",
                                             "TQelButton",
                                             "TQelCheckButton",
                                             "TQelLabel",
                                             "TQelEdit",
                                             "TQelComboBox",
                                             "TQelSpinEdit",
                                             "TQelLedTimer",
                                             "TQelProgress",
                                             "TQelSectionTrackBar",
                                             "TQelTabControl",
                                             "TQelPanel",
                                             "TQelTreeList",
                                             "TQelScrollBar",
                                             "TQelHeadControl",
                                             "TQelMagnifier"};
        for (const char* name : kOrder)
            Element(commonEl, name, common.at(QString::fromLatin1(name)));
        // Declares the 16 x 16 list pictures by name; their files are the ones ListPictures adds.
        pugi::xml_node img = Element(commonEl, "img", {{"Width", "16"}, {"Height", "16"}});
        Element(img, "Image", {{"Name", "ItemShopcart"}, {"File", "item_shopcart.png"}});
        Element(img, "Image", {{"Name", "ListNew"}, {"File", "list_new.png"}});

        pugi::xml_node normal = root.append_child("Normal");
        MainWindow(normal);
        // The compact mode looks like the normal one.
        Element(root, "Mini", {{"RedirectTo", "Normal"}});

        // Collects pugixml's output chunks into a byte array instead of a file.
        struct Writer : pugi::xml_writer {
            QByteArray bytes;
            void write(const void* data, size_t size) override {
                bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
            }
        } writer;
        doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
        return writer.bytes;
    }

    // Top-level controls add dx = 1 and dy = 31 to their designed coordinates to land in the
    // client area below the caption; controls inside a panel use the panel's own coordinates
    // without the offset.
    void MainWindow(pugi::xml_node normal) {
        const QString B = QStringLiteral("TQelButton"), C = QStringLiteral("TQelCheckButton"),
                      L = QStringLiteral("TQelLabel"), E = QStringLiteral("TQelEdit"),
                      X = QStringLiteral("TQelComboBox"), S = QStringLiteral("TQelSpinEdit"),
                      P = QStringLiteral("TQelPanel");
        const Attrs primary = {{"Image", "btn_primary.png"}, {"FontColor", Color(look.OnAccent)}};
        // An empty image and a zero-alpha back colour, replacing TQelPanel's panel.png and
        // PanelBack for the toolbar panel.
        const Attrs plain = {{"Image", ""}, {"BackColor", "$00000000"}};
        const int dx = kClientLeft, dy = kClientTop;

        Attrs frame = common.at(QStringLiteral("TQelForm"));
        // The window's Position is added after the class attributes: 705 x 525, the designed 703 x
        // 493 plus 1 + 1 across and 31 + 1 down.
        frame.emplace_back("Position", Rect(0, 0, kMainWidth, kMainHeight));
        pugi::xml_node form = Element(normal, "frmRingMain", frame);

        // The toolbar sits at (9, 39) and is 687 wide; btnHelp at 644 with width 43 ends exactly
        // at its right edge.
        pugi::xml_node bar = Control(form, "tpControlPanel", P, {8 + dx, 8 + dy, 687, 32}, plain);
        Control(bar, "btnOpen", B, {0, 4, 96, 24});
        Control(bar, "btnPlayPause", C, {104, 4, 96, 24}, {{"Image", "play.png"}});
        Control(bar, "btnPopSaveRingToMenu", B, {208, 4, 96, 24}, primary);
        Control(bar, "edtSearch", E, {352, 4, 196, 24});
        Control(bar, "btnSearch", B, {556, 4, 80, 24});
        Control(bar, "btnHelp", B, {644, 4, 43, 24}, {{"FontColor", Color(look.Accent)}});

        // Both song panels share the same place and size, 482 x 72 at (9, 79).
        pugi::xml_node none = Control(form, "tpNotAddedSong", P, {8 + dx, 48 + dy, 482, 72});
        Control(none, "btnAddSong", B, {181, 24, 120, 24}, primary);

        pugi::xml_node added = Control(form, "tpAddedSong", P, {8 + dx, 48 + dy, 482, 72});
        Control(added, "lbFileName", L, {12, 12, 200, 16});
        Control(added, "lbSongInfo", L, {216, 12, 140, 16}, {{"FontColor", Color(look.TextMuted)}});
        Control(added, "lbSongBitrate", L, {356, 12, 50, 16}, {{"FontColor", Color(look.TextMuted)}});
        Control(added, "btnChangeAnother", B, {410, 8, 60, 24});
        Control(added, "lbTryOthers", L, {12, 44, 160, 16}, {{"FontColor", Color(look.Accent)}});

        // The section panel sits at (9, 159) with height 194; its split points are the picture's
        // middle, 241 across and 97 down.
        pugi::xml_node section = Control(form, "tpKlingmo", P, {8 + dx, 128 + dy, 482, kSectionPanelHeight},
                                         {{"Image", "panel_section.png"},
                                          {"ImageEn", "panel_section_en.png"},
                                          {"SeperateX", "241"},
                                          {"SeperateY", QString::number(kSectionPanelHeight / 2)}});
        Control(section, "lbRingInfo", L, {12, 12, 110, 16});
        Control(section, "lbRingSize", L, {126, 12, 40, 16});
        Control(section, "lbSizeWarnInfo", L, {170, 12, 160, 16}, {{"FontColor", Color(look.Danger)}});
        // The track bar keeps 4 pixels on either side: 4 + 474 = 478 of the panel's 482.
        Control(section, "tbSelectSection", QStringLiteral("TQelSectionTrackBar"),
                {4, kTrackBarTop, 474, kTrackBarHeight});
        const int y = kSpinRowTop, h = kSpinRowHeight;
        Control(section, "edtCutStartMin", S, {40, y, 40, h});
        Control(section, "edtCutStartSec", S, {100, y, 56, h});
        Control(section, "edtCutEndMin", S, {224, y, 40, h});
        Control(section, "edtCutEndSec", S, {284, y, 56, h});
        // The digits keep their drawn 24-pixel height (no scaling), centred on the row.
        Control(section, "ldPlayTime", QStringLiteral("TQelLedTimer"), {372, y + (h - 24) / 2, 96, 24});
        // Three 140-pixel buttons at 12, 171 and 330, each 19 pixels after the previous one ends;
        // the last ends at 470.
        Control(section, "btnCutStart", B, {12, kSectionButtonTop, 140, 24});
        Control(section, "btnCutEnd", B, {171, kSectionButtonTop, 140, 24});
        Control(section, "btnListenRing", B, {330, kSectionButtonTop, 140, 24});
        // The button row is full: the suggestion sits at the free right end of the length line.
        Control(section, "btnSuggestSection", B, {370, 8, 100, 24});

        // The settings panel sits at y 330 + 31 = 361 and is 108 high, split at 54.
        pugi::xml_node settings =
            Control(form, "tpRingSaveConfig", P, {8 + dx, kSettingsPanelTop + dy, 482, kSettingsPanelHeight},
                    {{"Image", "panel_settings.png"},
                     {"ImageEn", "panel_settings_en.png"},
                     {"SeperateX", "241"},
                     {"SeperateY", QString::number(kSettingsPanelHeight / 2)}});
        const int r1 = kSettingsRow1, r2 = kSettingsRow2;
        Control(settings, "cbHeadFade", C, {12, r1, 80, 24});
        Control(settings, "edtHeadFade", E, {92, r1, 53, 24});
        Control(settings, "cbTailFade", C, {12, r2, 80, 24});
        Control(settings, "edtTailFade", E, {92, r2, 53, 24});
        Control(settings, "cbSnapToBeat", C, {12, kSettingsRow3, 80, 24});
        Control(settings, "cbxRingFormat", X, {232, r1, 80, 24});
        // Placed 4 pixels down so its 16-pixel height is centred on the 24-pixel row.
        Control(settings, "lbRingQuality", L, {186, r2 + 4, 62, 16}, {{"FontColor", Color(look.TextMuted)}});
        Control(settings, "cbxRingQuality", X, {248, r2, 78, 24});
        Control(settings, "cbxChannel", X, {368, r1, 100, 24});
        Control(settings, "cbxAmplifyVolume", X, {368, r2, 100, 24});
        Control(settings, "cbLoop", C, {120, kSettingsRow3, 80, 24});

        // At client y 448 the button ends at 476, inside the 493-pixel client height.
        Control(form, "btnSendToPhone", B, {179 + dx, 448 + dy, 140, 28}, primary);
        Control(form, "tab", QStringLiteral("TQelTabControl"), {496 + dx, 60 + dy, 195, 34});
        // Right above the track bar, as wide as it: over the song line and the length line while shown.
        Control(form, "mgSelectSection", QStringLiteral("TQelMagnifier"),
                {8 + dx + 4, 128 + dy + kTrackBarTop - kMagnifierHeight, 474, kMagnifierHeight});
    }
};

} // namespace

// The field colours reuse the control and text colours, and disabled buttons share the disabled
// control colour.
TSkinLook LightLook() {
    TSkinLook l;
    l.Name = QStringLiteral("VornTone Light");
    l.WindowBack = 0xFFF3F5F8;
    l.CaptionBack = 0xFFFFFFFF;
    l.FrameBorder = 0xFFC5CCD6;
    l.Divider = 0xFFE3E7ED;
    l.PanelBack = 0xFFFFFFFF;
    l.PanelBorder = 0xFFDDE2E9;
    l.Text = 0xFF2B2F36;
    l.TextMuted = 0xFF6B7380;
    l.TextDisabled = 0xFFA3AAB5;
    l.Accent = 0xFF2F7CF6;
    l.AccentHot = 0xFF4A8EF8;
    l.AccentDown = 0xFF1F66D6;
    l.AccentDisabled = 0xFFB4CCF2;
    l.OnAccent = 0xFFFFFFFF;
    l.Control = 0xFFFFFFFF;
    l.ControlBorder = 0xFFC9D0DA;
    l.ControlHot = 0xFFF0F5FE;
    l.ControlDown = 0xFFE0EAFB;
    l.ControlDisabled = 0xFFECEFF2;
    l.BorderDisabled = 0xFFE1E5EA;
    l.ControlReadOnly = 0xFFF6F7F9;
    l.FieldBack = l.Control;
    l.FieldText = l.Text;
    l.FieldMuted = l.TextMuted;
    l.FieldDisabled = l.TextDisabled;
    l.TrackDisabled = 0xFFC3C9D2;
    l.ButtonDisabled = l.ControlDisabled;
    l.ProgressFill = 0xFF9CC2FB;
    l.Track = 0xFFDDE2E9;
    l.Danger = 0xFFE5484D;
    l.DangerDown = 0xFFC8363B;
    l.RowAlt = 0xFFF7F9FB;
    l.RowHot = 0xFFEEF3FB;
    l.LedOff = 0xFFF0F2F6;
    // Apart in lightness, not only in hue: a host's tint keeps only the lightness of each.
    l.Wave = 0xFFD6DBE2;
    l.WaveSelected = 0xFF4A7FD0;
    l.FocusRing = l.Text;
    l.FocusHalo = 0xFFFFFFFF;
    return l;
}

// Unlike the light palette, this one sets Dark, which Build writes as the "dark" colour scheme,
// and gives disabled buttons a ButtonDisabled of their own.
TSkinLook DarkLook() {
    TSkinLook l;
    l.Name = QStringLiteral("VornTone Dark");
    l.Dark = true;
    l.WindowBack = 0xFF1D2026;
    l.CaptionBack = 0xFF24282F;
    l.FrameBorder = 0xFF3A404A;
    l.Divider = 0xFF30353E;
    l.PanelBack = 0xFF272B33;
    l.PanelBorder = 0xFF363C46;
    l.Text = 0xFFE4E7EC;
    l.TextMuted = 0xFF9AA3AF;
    l.TextDisabled = 0xFF5F6772;
    l.Accent = 0xFF3D8BFD;
    l.AccentHot = 0xFF5A9DFD;
    l.AccentDown = 0xFF2B74DE;
    l.AccentDisabled = 0xFF34507A;
    l.OnAccent = 0xFFFFFFFF;
    l.Control = 0xFF2F343D;
    l.ControlBorder = 0xFF454C57;
    l.ControlHot = 0xFF363D48;
    l.ControlDown = 0xFF2A3F5F;
    // Disabled controls sink below the panel while normal ones rise above it.
    l.ControlDisabled = 0xFF1E2126;
    l.BorderDisabled = 0xFF30353E;
    l.ControlReadOnly = 0xFF25292F;
    l.FieldBack = l.Control;
    l.FieldText = l.Text;
    l.FieldMuted = l.TextMuted;
    l.FieldDisabled = l.TextDisabled;
    l.TrackDisabled = 0xFF4A505A;
    l.ButtonDisabled = 0xFF23272E;
    l.ProgressFill = 0xFF1E4C94;
    l.Track = 0xFF3A404A;
    l.Danger = 0xFFE5484D;
    l.DangerDown = 0xFFC8363B;
    l.RowAlt = 0xFF2B3038;
    l.RowHot = 0xFF323A46;
    l.LedOff = 0xFF2C3038;
    l.Wave = 0xFF474E59;
    l.WaveSelected = 0xFF5B8FD6;
    l.FocusRing = 0xFFFFFFFF;
    l.FocusHalo = 0xFF111317;
    return l;
}

// Prefers Noto Sans CJK SC, then Noto Sans SC, then the first Simplified Chinese family whose name
// contains "Sans", then the first such family; with none installed it returns an empty name, and
// Painter::Text then draws nothing.
QString FindCaptionFont() {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& preferred : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")})
        if (families.contains(preferred)) return preferred;
    for (const QString& f : families)
        if (f.contains(QLatin1String("Sans"), Qt::CaseInsensitive)) return f;
    return families.isEmpty() ? QString() : families.first();
}

// Draws every picture in a fixed order, builds the document from the same palette, then moves the
// collected pictures into the result.
TSkinFiles BuildDefaultSkin(const TSkinLook& look, const QString& captionFont) {
    Painter p{look, captionFont, {}};
    p.Form();
    p.Buttons();
    p.CheckButtons();
    p.ComboAndSpin();
    p.Led();
    p.Progress();
    p.TrackBar();
    p.Tabs();
    p.Panels();
    p.ListsAndBars();
    p.ListPictures();
    p.Preview();
    TSkinFiles files;
    files.Document = Document{look, {}}.Build();
    files.Files = std::move(p.files);
    return files;
}

QByteArray PackSkin(const TSkinFiles& files) {
    TZipWriter zip;
    // The definition goes first under kSkinDefinitionName with Add's default; the pictures follow
    // in drawing order with false passed for each.
    zip.Add(kSkinDefinitionName.toUtf8(), files.Document);
    // PNG and JPEG data do not shrink further; store them.
    for (const auto& [name, bytes] : files.Files)
        zip.Add(name.toUtf8(), bytes, false);
    return zip.Finish();
}

QImage ProgramIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn on a 16-unit grid scaled by s = size / 16, so a 32-pixel icon doubles
    // every coordinate; unlike the skin pictures it is anti-aliased.
    const qreal s = size / 16.0;
    // A rounded tile in the light skin's accent, with a white note and a sound wave on it.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor::fromRgba(LightLook().Accent));
    g.drawRoundedRect(QRectF(0, 0, size, size), 3 * s, 3 * s);
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(2.5 * s, 9.5 * s, 4.5 * s, 3.5 * s)); // note head
    g.drawRect(QRectF(5.8 * s, 3 * s, 1.2 * s, 8 * s));        // stem
    QPolygonF flag;
    flag << QPointF(7 * s, 3 * s) << QPointF(10 * s, 4.6 * s) << QPointF(10 * s, 6.2 * s)
         << QPointF(7 * s, 4.8 * s);
    g.drawPolygon(flag);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(Qt::white, 1.2 * s, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, as QPainter takes them: each arc starts below the 3
    // o'clock direction (-60 and -55 degrees) and sweeps 120 or 110 degrees, symmetric about it,
    // so both curve to the right of the note.
    g.drawArc(QRectF(8.5 * s, 7 * s, 4 * s, 5 * s), -60 * 16, 120 * 16);
    g.drawArc(QRectF(8.5 * s, 5.5 * s, 6.5 * s, 8 * s), -55 * 16, 110 * 16);
    return img;
}
