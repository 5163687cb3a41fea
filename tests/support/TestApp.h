#pragma once
// One application object per test binary, made on first use on the test's main thread.
#include <QCoreApplication>
#if __has_include(<QApplication>)
#include <QApplication>
#define VT_TEST_HAS_WIDGETS 1
#endif

namespace vt_test {
inline QCoreApplication& CoreApp() {
    static int argc = 1;
    static char name[] = "vorntone_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}
#ifdef VT_TEST_HAS_WIDGETS
inline QApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "vorntone_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}
#endif
} // namespace vt_test
