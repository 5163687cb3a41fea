// The other process in the cross-process tests. Commands:
//   read-block NAME SIZE          prints the block's bytes as hex
//   write-block NAME SIZE HEX     creates/opens the block and writes the bytes; keeps it until stdin closes
//   post HANDLE MSG WPARAM LPARAM posts a message
//   copydata HANDLE DWDATA TEXT   sends copy-data; exit 0 when the window took it
//   is-window HANDLE              exit 0 when live
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/SharedBlock.h"
#include "platform/WindowChannel.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) return 2;
    const QString cmd = a[1];
    if (cmd == QLatin1String("read-block") && a.size() == 4) {
        platform::TSharedBlock block;
        if (!block.Open(a[2], a[3].toULong())) return 1;
        std::printf(
            "%s\n",
            QByteArray(static_cast<const char*>(block.Data()), int(block.Size())).toHex().constData());
        return 0;
    }
    if (cmd == QLatin1String("write-block") && a.size() == 5) {
        platform::TSharedBlock block;
        if (!block.Create(a[2], a[3].toULong())) return 1;
        const QByteArray bytes = QByteArray::fromHex(a[4].toLatin1());
        std::memcpy(block.Data(), bytes.constData(), std::min<size_t>(bytes.size(), block.Size()));
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    if (cmd == QLatin1String("post") && a.size() == 6)
        return platform::PostMessageTo(a[2].toUInt(), a[3].toUInt(), a[4].toULongLong(), a[5].toLongLong())
                   ? 0
                   : 1;
    if (cmd == QLatin1String("copydata") && a.size() == 5)
        return platform::SendCopyData(a[2].toUInt(), a[3].toULongLong(), a[4].toUtf8()) ? 0 : 1;
    if (cmd == QLatin1String("is-window") && a.size() == 3) return platform::IsWindow(a[2].toUInt()) ? 0 : 1;
    return 2;
}
