/*
 * Gives the skin tests one QApplication, made by a gtest global environment before the first test
 * and deleted after the last, and three fixture builders: a one-colour PNG, a zip archive from the
 * skin builder's writer, and a file written under folders made on demand.
 */
#include "tests/skin/SkinTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "tools/skinbuilder/ZipWriter.h"

namespace {
// Widgets, images and fonts need an application object; one lives for the whole test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps argc and argv by reference for its whole life.
        static int argc = 1;
        static char name[] = "skin-tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const gQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace

namespace skintest {

QByteArray PngBytes(int w, int h, QRgb fill) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Zip(const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    TZipWriter zip;
    for (const auto& [name, data] : members)
        zip.Add(name, data);
    return zip.Finish();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure, as does a path whose folder could not be made, since open
    // then fails.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace skintest
