#pragma once
#include <QString>

#include "player/ZEZadedeAbi.h"

// The player library, loaded at run time from the program folder. When it is not loaded, no
// decoder or player object is ever made.

// Loads libZEZadede.so from folder (with a trailing '/') and looks up its five exports. Answers
// whether the library is usable; a library lacking CreateDecoder or CreatePlayer is released.
bool LoadZEZadede(const QString& folder);
// Releases the library (writes the finalization line to the debug output).
void UnloadZEZadede();
bool ZEZadedeLoaded();

// Null when the library is not loaded or the library answers null.
ZDecoder* CreateDecoder();
ZPlayer* CreatePlayer(const ZNotifyTarget* window);

// Why fileName does not decode, in a few words ("not an audio file", "unsupported codec X",
// "truncated"); empty when the library cannot tell or the file decodes.
QString WhySongDoesNotDecode(const QString& fileName);
