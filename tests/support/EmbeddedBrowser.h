#pragma once
// Test programs that show web pages: before the application object exists, the browser runs
// without GPU and, as root, without its sandbox.
#include <cstdlib>

#include "platform/EmbeddedBrowser.h"

namespace vt_test {

inline const bool kBrowserPrepared = [] {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    platform::PrepareEmbeddedBrowser();
    return true;
}();

} // namespace vt_test
