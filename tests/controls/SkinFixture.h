#pragma once
// Tiny skins written into a temporary folder, and helpers to click and look at widgets.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include "skin/uQelControls.h"
#include "skin/uQelSkins.h"
#include "tests/support/TestApp.h"

namespace vt_test {

// Writes a folder skin with the document body (children of the root) and images; returns its index.
inline int AddSkin(const QString& body, const QMap<QString, QImage>& images = {}) {
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    const QDir dir(dirs.back()->path());
    QFile f(dir.filePath(QStringLiteral("SkinResDef.xml")));
    if (!f.open(QIODevice::WriteOnly)) return -1;
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin version=\"6\" name=\"test\">");
    f.write(body.toUtf8());
    f.write("</Skin>");
    f.close();
    for (auto it = images.begin(); it != images.end(); ++it)
        it.value().save(dir.filePath(it.key()));
    if (!SkinManager()->AddFolderSkin(dir.path())) return -1;
    return SkinManager()->SkinCount() - 1;
}

// Selects a skin with a full reload.
inline void Select(int index) {
    SkinManager()->SelectSkin(index, 0, true, false, 0);
}

inline QImage Solid(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor::fromRgba(c));
    return img;
}

// Clicks through the window, so the window system's routing (masks, hit areas) decides who gets it.
inline void ClickAt(QWidget* window, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(window->windowHandle(), b, Qt::NoModifier, p);
}

inline QRgb PixelOf(QWidget* w, QPoint p) {
    return w->grab().toImage().pixel(p);
}

// A shown top-level window of the given size.
inline std::unique_ptr<QWidget> Window(const char* name, QSize size = QSize(300, 200)) {
    GuiApp();
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QString::fromLatin1(name));
    w->resize(size);
    return w;
}

// Gives a plain window the redirector every form of the program has and registers it, so skin
// changes reach its controls.
inline void Register(QWidget* w) {
    auto* r = new TMessageRedirector(w);
    r->SetAttached(w);
    SkinManager()->Register(w, false);
}

inline void Show(QWidget* w) {
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
}

} // namespace vt_test
