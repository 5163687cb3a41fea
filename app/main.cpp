#include <QApplication>

#include "ProgramFolder.h"
#include "SingleInstance.h"
#include "WindowChannel.h"
#include "uZEZadedeDllExport.h"
#include "ufrmTempPlayer.h"

int main(int argc, char* argv[]) {
    // Command-line arguments are not used.
    QApplication app(argc, argv);
    if (BringRunningInstanceToFront()) return 0;

    QApplication::setApplicationName(QStringLiteral("VornTone"));
    QApplication::setApplicationDisplayName(QStringLiteral("VornTone"));

    LoadZEZadede(platform::ProgramFolder());

    int result = 0;
    {
        TfrmTempPlayer window;
        platform::TWindowEndpoint endpoint;
        endpoint.OnMessage = [&window](uint32_t msg, uintptr_t, intptr_t) {
            if (msg == platform::kMsgBringToFront) window.BringToFront();
        };
        TSingleInstanceMapping mapping;
        mapping.Publish(endpoint.Handle());
        window.show();
        result = app.exec();
        mapping.Close();
    }
    UnloadZEZadede();
    return result;
}
