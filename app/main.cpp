#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/Language.h"
#include "app/LibraryLoader.h"
#include "app/SingleInstance.h"
#include "app/uExeInterface.h"
#include "app/ufrmRingMain.h"
#include "audio/uLameExport.h"
#include "audio/uZEZadedeDllExport.h"
#include "controls/uQelHintWindow.h"
#include "controls/uQelPopupMenu.h"
#include "platform/Console.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/ProgramFolder.h"
#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"

int main(int argc, char* argv[]) {
    platform::RouteLibraryChatter();
    platform::PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    const TLanguageChoice language = LanguageFromArguments(QApplication::arguments().mid(1));
    if (!language.Error.isEmpty()) {
        std::fprintf(stderr, "vorntone: %s\n", qPrintable(language.Error));
        return 2;
    }
    // One argument naming a song ("Open with", "vorntone SONG") opens it; any other is ignored.
    const QString song = SongFromArguments(language.Rest);
    if (BringRunningInstanceToFront(song)) return 0;
    // The player library and LAME (with FFmpeg, about 130 libraries) load after the first frame: while
    // they load they hold the dynamic loader's lock, which the window's image and platform plugins
    // need before it can show.
    std::optional<TLibraryLoader> libraries;

    QApplication::setApplicationName(QStringLiteral("VornTone"));
    QApplication::setApplicationDisplayName(QStringLiteral("VornTone"));
    // Lets the desktop match the window with the installed menu entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("io.github.vorntone.VornTone"));
    QApplication::setWindowIcon(LoadProgramIcon(platform::ProgramFolder()));
    RegisterFontSubstitutes();
    // Program-wide before the first window: hints show in the skinned tip, and the menu colours
    // are registered when the window selects its skin.
    TQelHintWindow::Install();
    SkinColorMap();
    // Chinese, or English for a desktop in any other language; Qt's own dialogs follow.
    const TLanguage chosen = language.Language.value_or(SystemLanguage());
    if (!InstallLanguage(chosen, platform::ProgramFolder())) {
        std::fprintf(stderr, "vorntone: %s is missing or damaged; the window stays Chinese\n",
                     qPrintable(QStringLiteral("translations/") + CatalogueName(chosen)));
        InstallLanguage(TLanguage::Chinese, platform::ProgramFolder());
    }

    int result = 0;
    {
        // Shown first, then loaded: the player and the side page's web engine follow the first frame.
        TfrmRingMain window(
            {platform::ProgramFolder(), platform::ExecutablePath(), QString()}, nullptr,
            [&libraries] {
                if (!libraries) libraries.emplace(platform::ProgramFolder());
                libraries->Wait();
            },
            TStartOrder::ShowFirst);
        window.show();
        // A session's end or kill closes the window the usual way: the usage counts are written
        // and the temporary ring removed.
        platform::QuitOnTerminationSignals();
        // As the host's open command would: once the window runs.
        if (!song.isEmpty()) QTimer::singleShot(0, &window, [&window, &song] { window.OpenSong(song); });
        result = app.exec();
    }
    // The units let go of what they hold from outside, the last one set up first.
    CloseExeInterface();
    FreeSkinManager();
    UnloadLame();
    UnloadZEZadede();
    return result;
}
