#pragma once
// The embedded web browser, kept in a module of its own (libVornBrowser.so beside the executable)
// and loaded when the first browser is made: the web engine's libraries are not mapped, linked or
// set up before the first window shows, and a program whose module is missing still runs.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

namespace platform {

// What a browser view tells its owner; any of them may be empty.
struct TBrowserEvents {
    std::function<void()> LoadStarted;
    // Every load that ended, the engine's own error pages included.
    std::function<void(bool ok)> LoadFinished;
    // The server answered the page at url with an HTTP error status.
    std::function<void(int status, const QUrl& url)> HttpError;
};

// A web view. Widget() is the view itself, owned by the parent it was made in; deleting the widget
// deletes the view. Links and scripts that ask for a new window show their page in this one.
class TBrowserView {
public:
    virtual ~TBrowserView() = default;
    virtual QWidget* Widget() = 0;
    virtual void Load(const QUrl& url) = 0;
    virtual void SetHtml(const QString& html, const QUrl& base) = 0;
    virtual void Stop() = 0;
    virtual QString Title() = 0;
    // The Accept-Language header of every page from now on.
    virtual void SetAcceptLanguage(const QString& value) = 0;
    // The page's text, handed to done later (on the main thread).
    virtual void PlainText(std::function<void(const QString&)> done) = 0;
    // Runs a script in the page; done, if any, gets its result later.
    virtual void RunJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
};

// Where the module is looked for: the program folder unless set (programs that run from elsewhere,
// such as tests, name the program folder here). Takes effect for the next view made.
void SetBrowserModuleFolder(const QString& folder);

// Makes a view in parent, loading the module first if needed; null with the reason in error when
// the module cannot be loaded. Main thread only.
TBrowserView* CreateBrowserView(QWidget* parent, TBrowserEvents events, QString* error);

// The module's one entry point, by this name; bump its number when TBrowserView or TBrowserEvents
// change.
using TCreateBrowserView = TBrowserView* (*)(QWidget* parent, const TBrowserEvents* events);
inline constexpr const char kCreateBrowserViewEntry[] = "VornBrowserCreateView1";
inline constexpr const char kBrowserModuleName[] = "libVornBrowser.so";

} // namespace platform
