#pragma once
#include <QString>

namespace platform {

// The folder of the running executable, with a trailing '/'. Settings, the usage file, the player
// library, AudioPlugins/, Ring/ and the skins are resolved against it.
QString ProgramFolder();

// The running executable's full path.
QString ExecutablePath();

} // namespace platform
