#pragma once
// Test programs that show web pages: before the application object exists, the browser runs
// without GPU and, as root, without its sandbox; its module is the one in the program folder.
#include <cstdlib>

#include "platform/BrowserModule.h"
#include "platform/EmbeddedBrowser.h"

namespace vt_test {

inline const bool kBrowserPrepared = [] {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    platform::PrepareEmbeddedBrowser();
    platform::SetBrowserModuleFolder(QStringLiteral(VT_PROGRAM_DIR));
    return true;
}();

} // namespace vt_test
