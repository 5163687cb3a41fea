#include "app/SingleInstance.h"

#include <QFileInfo>
#include <cstring>

#include "app/SongKinds.h"
#include "platform/CodePage.h"

QString SongFromArguments(const QStringList& arguments) {
    if (arguments.size() != 1) return QString();
    const QString& path = arguments.first();
    // An option, even one that happens to name a file, is no song.
    if (path.isEmpty() || path.startsWith(QLatin1Char('-'))) return QString();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable() || SongsAmong({path}, 1).isEmpty()) return QString();
    return info.absoluteFilePath();
}

TOpenSongCommand OpenSongCommand(const QString& path) {
    const QByteArray bytes = platform::ToGbk(path);
    if (!bytes.isEmpty() && bytes.size() <= 255 && platform::FromGbk(bytes) == path) {
        QByteArray data;
        data += static_cast<char>(bytes.size());
        data += bytes;
        return {static_cast<uintptr_t>(data.size()), data};
    }
    return {kOpenSongUtf8, path.toUtf8()};
}

bool BringRunningInstanceToFront(const QString& song) {
    platform::TSharedBlock block;
    if (!block.Open(kSingleInstanceMappingName, sizeof(uint32_t))) return false;
    uint32_t handle = 0;
    std::memcpy(&handle, block.Data(), sizeof handle);
    block.Close();
    if (handle == 0 || !platform::IsWindow(handle)) return false;
    platform::PostMessageTo(handle, platform::kMsgBringToFront, 0, 0);
    if (!song.isEmpty()) {
        // The window answers once it has opened the song; a song that fails to open is the running
        // window's to report, so this start ends the same way either way.
        const TOpenSongCommand command = OpenSongCommand(song);
        platform::SendCopyData(handle, command.DwData, command.Data);
    }
    return true;
}

bool TSingleInstanceMapping::Publish(platform::WindowHandle mainWindow) {
    if (!block_.IsOpen() && !block_.Create(kSingleInstanceMappingName, sizeof(uint32_t))) return false;
    const uint32_t handle = mainWindow;
    std::memcpy(block_.Data(), &handle, sizeof handle);
    return true;
}
