#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/SharedBlock.h"
#include "platform/WindowChannel.h"

// The mapping through which a second start finds the running instance's main window.
inline const QString kSingleInstanceMappingName = QStringLiteral("VornRingMakerMappingFile");
// The debug line the running instance writes when a second start brings it to the front.
inline const QString kBroughtToFrontLine = QStringLiteral("brought to front by a second start");

// The song a start was given ("vorntone SONG", "Open with"): exactly one argument naming a readable
// file of a kind the window opens, as an absolute path. Anything else gives empty and is ignored.
// arguments: the command line without the program's name (Qt's own options already taken out).
QString SongFromArguments(const QStringList& arguments);

// The open command's tag for a path the host's short strings cannot carry (not in the system code
// page, or longer than 255 bytes): the data is the path in UTF-8. No real command declares a size
// this large (copy-data is at most platform::kMaxCopyDataBytes), so nothing mistakes it.
inline constexpr uintptr_t kOpenSongUtf8 = 0x564F5055; // "UPOV"

// The open command that asks the window to open path: the host's form (one short string in the
// system code page) when it carries the path exactly, else the UTF-8 form above.
struct TOpenSongCommand {
    uintptr_t DwData = 0;
    QByteArray Data;
};
TOpenSongCommand OpenSongCommand(const QString& path);

// When another instance runs (its mapping holds a live window), asks that window to come to the
// foreground, then, when song is given, to open it; answers true: the caller then ends with exit
// code 0. A stale mapping answers false.
bool BringRunningInstanceToFront(const QString& song = QString());

// The running instance's side: holds the mapping with the main window's handle for the life of the
// program. A stale mapping left by a dead instance is reused and overwritten.
class TSingleInstanceMapping {
public:
    bool Publish(platform::WindowHandle mainWindow);
    void Close() { block_.Close(); }

private:
    platform::TSharedBlock block_;
};
