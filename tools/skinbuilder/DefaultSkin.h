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
    QRgb WindowBack, CaptionBack, FrameBorder, Divider;
    QRgb PanelBack, PanelBorder;
    QRgb Text, TextMuted, TextDisabled;
    QRgb Accent, AccentHot, AccentDown, AccentDisabled, OnAccent;
    QRgb Control, ControlBorder, ControlHot, ControlDown, ControlDisabled, BorderDisabled;
    // Background of a read-only edit: flatter than an editable one, brighter than a disabled one.
    QRgb ControlReadOnly;
    // The spin edit paints its field in the platform's (light) window colour whatever the skin,
    // so its text and arrows need colours of their own that read on that field.
    QRgb FieldText, FieldMuted, FieldDisabled;
    QRgb Track, Danger, DangerDown, RowAlt, RowHot, LedOff;
};

TSkinLook LightLook();
TSkinLook DarkLook();

// The program's icon for desktop entries: a note on the accent colour, size x size pixels.
QImage BuildProgramIcon(const TSkinLook& look, int size);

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

// A family able to draw the Chinese captions, or an empty string (needs a QGuiApplication).
QString FindCaptionFont();
