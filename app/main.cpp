#include <QApplication>

#include "LibraryLoader.h"
#include "ProgramFolder.h"
#include "SingleInstance.h"
#include "uLameExport.h"
#include "uZEZadedeDllExport.h"
#include "ufrmRingMain.h"

int main(int argc, char* argv[]) {
    // Command-line arguments are not used.
    TLibraryLoader libraries(platform::ProgramFolder());
    QApplication app(argc, argv);
    if (BringRunningInstanceToFront()) return 0;

    QApplication::setApplicationName(QStringLiteral("VornTone"));
    QApplication::setApplicationDisplayName(QStringLiteral("VornTone"));
    RegisterFontSubstitutes();

    libraries.Wait();
    int result = 0;
    {
        TfrmRingMain window({platform::ProgramFolder(), platform::ExecutablePath(), QString()});
        window.show();
        result = app.exec();
    }
    UnloadLame();
    UnloadZEZadede();
    return result;
}
