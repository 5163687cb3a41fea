// Writes the shipped skins: SkinRes.skn (light) into the given program folder and the dark variant
// into its Skins/ folder. Every picture is drawn in code.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "DefaultSkin.h"

namespace {
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "vt_skinbuilder: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts for the captions drawn into the panels
    if (argc < 2) {
        std::fprintf(stderr, "usage: vt_skinbuilder <program folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder + QStringLiteral("/Skins"))) return 1;
    const QString font = FindCaptionFont();
    if (font.isEmpty())
        std::fprintf(stderr, "vt_skinbuilder: no Chinese font found, panel captions left out\n");
    const bool ok =
        WriteFile(folder + QStringLiteral("/SkinRes.skn"), PackSkin(BuildDefaultSkin(LightLook(), font))) &&
        WriteFile(folder + QStringLiteral("/Skins/VornDark.zip"),
                  PackSkin(BuildDefaultSkin(DarkLook(), font)));
    return ok ? 0 : 1;
}
