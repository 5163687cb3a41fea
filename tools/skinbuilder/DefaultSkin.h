#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGui/qrgb.h>
#include <utility>
#include <vector>

// The colours of one shipped skin; both skins share every geometry.
struct TSkinLook {
    QString Name;
    // A dark look: the package says so, and the program's web pages follow it.
    bool Dark = false;
    QRgb WindowBack, CaptionBack, FrameBorder, Divider;
    QRgb PanelBack, PanelBorder;
    QRgb Text, TextMuted, TextDisabled;
    QRgb Accent, AccentHot, AccentDown, AccentDisabled, OnAccent;
    QRgb Control, ControlBorder, ControlHot, ControlDown, ControlDisabled, BorderDisabled;
    // Background of a read-only edit: flatter than an editable one, brighter than a disabled one.
    QRgb ControlReadOnly;
    // The spin edit's field (its "BackColor") with the text and arrows that read on it.
    QRgb FieldBack, FieldText, FieldMuted, FieldDisabled;
    QRgb Track, Danger, DangerDown, RowAlt, RowHot, LedOff;
    // A disabled track bar: still plainly there on the panel.
    QRgb TrackDisabled;
    // A disabled push button's fill: apart from a normal one, not sunk like a pressed one.
    QRgb ButtonDisabled;
    // The progress bar's fill: the accent at a lightness on which the progress text (Text) reads
    // as well as on the empty frame.
    QRgb ProgressFill;
    // The song's waveform behind the section track, and its part inside the marked section.
    QRgb Wave, WaveSelected;
    // The keyboard focus mark: a line in FocusRing with a FocusHalo line inside it; the ring stands
    // out (3:1) from the window, the panels and the accent buttons, the halo from the ring.
    QRgb FocusRing, FocusHalo;
};

TSkinLook LightLook();
TSkinLook DarkLook();

// Every file of a skin package: the document and the images (PNG, plus "Preview.jpg").
struct TSkinFiles {
    QByteArray Document;
    std::vector<std::pair<QString, QByteArray>> Files;
};

// Draws every image of the look and writes the document. captionFont is the family used for the
// few words drawn into the panel pictures; empty leaves them out.
TSkinFiles BuildDefaultSkin(const TSkinLook& look, const QString& captionFont);

// The package as a zip archive.
QByteArray PackSkin(const TSkinFiles& files);

// The program's own icon at size x size pixels.
QImage ProgramIcon(int size);

// A family able to draw the Chinese captions, or an empty string (needs a QGuiApplication).
QString FindCaptionFont();
