// Writes the shipped skins: SkinRes.skn (light) into the given program folder and the dark variant
// into its Skins/ folder, and the program's icon beside them. Every picture is drawn in code.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"
#include "tools/skinbuilder/DefaultSkin.h"
#include "tools/skinbuilder/MockWindow.h"

namespace {
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "vt_skinbuilder: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
// The preview is the main window itself, drawn from the package once it is written.
bool WritePackage(const QString& path, const TSkinLook& look, const QString& font) {
    TSkinFiles files = BuildDefaultSkin(look, font);
    if (!WriteFile(path, PackSkin(files))) return false;
    const QImage mock = RenderMainWindowMock(path, false, 0);
    if (mock.isNull()) return true;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    const QImage small = mock.scaledToWidth(240, Qt::SmoothTransformation);
    QImage flat(small.size(), QImage::Format_RGB32);
    flat.fill(look.WindowBack);
    QPainter(&flat).drawImage(0, 0, small);
    if (!flat.save(&buffer, "JPG", 90)) return true;
    for (auto& [name, bytes] : files.Files)
        if (name == kSkinPreviewName) bytes = jpeg;
    return WriteFile(path, PackSkin(files));
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts for the captions drawn into the panels
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: vt_skinbuilder <program folder> | --mock <package> <picture.png> [tint]\n"
                     "       vt_skinbuilder --icons <folder> <name>\n");
        return 2;
    }
    if (argc == 4 && QByteArray(argv[1]) == "--icons") {
        // vt_skinbuilder --icons <folder> <name>: the program's icon in the icon theme's sizes, as
        // <folder>/<size>x<size>/apps/<name>.png.
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString dir =
                QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
            if (!QDir().mkpath(dir) ||
                !ProgramIcon(size).save(
                    QStringLiteral("%1/%2.png").arg(dir, QString::fromLocal8Bit(argv[3]))))
                return 1;
        }
        return 0;
    }
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--mock") {
        // vt_skinbuilder --mock <package> <picture.png> [tint as 0xBBGGRR]: the main window as the
        // package lays it out, tinted when a tint is given.
        const unsigned tint = argc == 5 ? QByteArray(argv[4]).toUInt(nullptr, 0) : 0;
        const QImage mock = RenderMainWindowMock(QString::fromLocal8Bit(argv[2]), argc == 5, tint);
        return !mock.isNull() && mock.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder + QStringLiteral("/Skins"))) return 1;
    const QString font = FindCaptionFont();
    if (font.isEmpty())
        std::fprintf(stderr, "vt_skinbuilder: no Chinese font found, panel captions left out\n");
    const bool ok = WritePackage(folder + QStringLiteral("/SkinRes.skn"), LightLook(), font) &&
                    WritePackage(folder + QStringLiteral("/Skins/VornDark.zip"), DarkLook(), font) &&
                    ProgramIcon(16).save(folder + QLatin1Char('/') + kProgramIconSmallName) &&
                    ProgramIcon(48).save(folder + QLatin1Char('/') + kProgramIconName);
    return ok ? 0 : 1;
}
