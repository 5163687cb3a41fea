#include "platform/BrowserModule.h"

#include <QWidget>
#include <map>
#include <memory>

#include "platform/DynamicLibrary.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/ProgramFolder.h"

namespace platform {

namespace {

QString moduleFolder;

struct TLoadedModule {
    QString Path;
    // The engine leaves exit handlers and threads that point into its code: never unmapped.
    TDynamicLibrary Library;
    TCreateBrowserView Create = nullptr;
    QString Error;
};

// Each path is tried once: a module that failed to load fails the same way until the program restarts.
std::map<QString, std::unique_ptr<TLoadedModule>> modules;

TLoadedModule& Module() {
    QString folder = moduleFolder.isEmpty() ? ProgramFolder() : moduleFolder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString path = folder + QLatin1String(kBrowserModuleName);
    std::unique_ptr<TLoadedModule>& module = modules[path];
    if (module) return *module;
    module = std::make_unique<TLoadedModule>();
    module->Path = path;
    if (!module->Library.LoadFile(path, TDynamicLibrary::TUnmap::Never)) {
        module->Error = module->Library.ErrorString();
        return *module;
    }
    module->Create = module->Library.Resolve<TCreateBrowserView>(kCreateBrowserViewEntry);
    if (!module->Create)
        module->Error =
            QStringLiteral("%1 has no entry point %2").arg(path, QLatin1String(kCreateBrowserViewEntry));
    return *module;
}

} // namespace

void SetBrowserModuleFolder(const QString& folder) {
    moduleFolder = folder;
}

TBrowserView* CreateBrowserView(QWidget* parent, TBrowserEvents events, QString* error) {
    TLoadedModule& module = Module();
    if (!module.Create) {
        if (error) *error = module.Error;
        return nullptr;
    }
    MakeBrowserGraphics();
    TBrowserView* view = module.Create(parent, &events);
    if (!view && error) *error = QStringLiteral("%1 made no view").arg(module.Path);
    return view;
}

} // namespace platform
