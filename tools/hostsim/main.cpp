// vorntone-hostsim: plays the host music player towards a running VornTone.
//
//   vorntone-hostsim skin PATH [--tint 0xBBGGRR] [--tint-on | --tint-off]
//       writes the host's skin choice into the shared block (made when missing; kept after exit)
//   vorntone-hostsim skin-changed      posts the skin-changed notification to the published window
//   vorntone-hostsim skin-schema       asks the published window to write its skin template
//   vorntone-hostsim open STRING...    sends the open command with these strings (system code page)
//         [--declared N]               claim N bytes instead of the real size
//   vorntone-hostsim raw HEX [--declared N]   sends arbitrary bytes as the open command
//   vorntone-hostsim show              prints the block's skin fields and the published window
//   vorntone-hostsim remove            removes the shared block
//   vorntone-hostsim /searchring TEXT  what the host does for a ring search: opens the ring
//                                      service's search page ("Pinda" in optionv5.ini) for TEXT
#include <QCoreApplication>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>
#include <cstring>

#include "app/uExeInterface.h"
#include "platform/CodePage.h"
#include "platform/Launch.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/SharedBlock.h"
#include "platform/WindowChannel.h"

namespace {
constexpr uint32_t kSkinChanged = 0xB80B;
constexpr uint32_t kSkinSchema = 0xB80C;

QTextStream& Err() {
    static QTextStream s(stderr);
    return s;
}

int Usage() {
    Err() << "usage: vorntone-hostsim skin PATH [--tint 0xBBGGRR] [--tint-on|--tint-off]\n"
             "       vorntone-hostsim skin-changed | skin-schema | show | remove\n"
             "       vorntone-hostsim open STRING... [--declared N]\n"
             "       vorntone-hostsim raw HEX [--declared N]\n";
    Err().flush();
    return 2;
}

bool OpenBlock(platform::TSharedBlock& block) {
    if (!block.Create(kExeInterfaceName, sizeof(TExeInterfaceBlock))) {
        Err() << "cannot open the shared block\n";
        return false;
    }
    block.KeepName();
    return true;
}

TExeInterfaceBlock& Data(platform::TSharedBlock& block) {
    return *static_cast<TExeInterfaceBlock*>(block.Data());
}

platform::WindowHandle PublishedWindow() {
    platform::TSharedBlock block;
    if (!block.Open(kExeInterfaceName, sizeof(TExeInterfaceBlock))) return 0;
    return Data(block).RingMakerWindow;
}

int Post(uint32_t msg) {
    const platform::WindowHandle window = PublishedWindow();
    if (!platform::PostMessageTo(window, msg, 0, 0)) {
        Err() << "no live window published (handle " << window << ")\n";
        return 1;
    }
    return 0;
}

// The search page of the service for text: the browse page with the text as its query.
int SearchRing(const QString& text) {
    QUrl url(platform::FromGbk(platform::ReadSetting(platform::ProgramFolder(), "Pinda")));
    if (!url.isValid() || url.host().isEmpty()) {
        Err() << "no ring service address (Pinda) in optionv5.ini\n";
        return 1;
    }
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("q"));
    query.addQueryItem(QStringLiteral("q"), QString::fromUtf8(QUrl::toPercentEncoding(text)));
    url.setQuery(query);
    QTextStream(stdout) << url.toString(QUrl::FullyEncoded) << "\n";
    return platform::OpenInBrowser(url.toString(QUrl::FullyEncoded)) ? 0 : 1;
}

int Send(const QByteArray& payload, qint64 declared) {
    const platform::WindowHandle window = PublishedWindow();
    const uintptr_t size =
        declared >= 0 ? static_cast<uintptr_t>(declared) : static_cast<uintptr_t>(payload.size());
    if (!platform::SendCopyData(window, size, payload)) {
        Err() << "no live window published (handle " << window << ")\n";
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return Usage();
    const QString command = args.takeFirst();

    qint64 declared = -1;
    const qsizetype d = args.indexOf(QStringLiteral("--declared"));
    if (d >= 0) {
        if (d + 1 >= args.size()) return Usage();
        declared = args[d + 1].toLongLong();
        args.remove(d, 2);
    }

    if (command == QLatin1String("skin")) {
        if (args.isEmpty()) return Usage();
        platform::TSharedBlock block;
        if (!OpenBlock(block)) return 1;
        TExeInterfaceBlock& b = Data(block);
        const std::u16string path = args.takeFirst().toStdU16String();
        std::memset(b.SkinFile, 0, sizeof b.SkinFile);
        std::memcpy(b.SkinFile, path.data(), std::min<size_t>(path.size(), 256) * 2);
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--tint") && i + 1 < args.size()) {
                bool ok = false;
                b.SkinTint = args[++i].toUInt(&ok, 0);
                if (!ok) return Usage();
            } else if (args[i] == QLatin1String("--tint-on")) {
                b.SkinTintOn = 1;
            } else if (args[i] == QLatin1String("--tint-off")) {
                b.SkinTintOn = 0;
            } else {
                return Usage();
            }
        }
        return 0;
    }
    if (command == QLatin1String("skin-changed")) return Post(kSkinChanged);
    if (command == QLatin1String("skin-schema")) return Post(kSkinSchema);
    if (command == QLatin1String("open")) {
        QByteArray payload;
        for (const QString& s : args) {
            const QByteArray bytes = platform::ToGbk(s).left(255);
            payload += static_cast<char>(bytes.size());
            payload += bytes;
        }
        return Send(payload, declared);
    }
    if (command == QLatin1String("raw")) {
        if (args.size() != 1) return Usage();
        return Send(QByteArray::fromHex(args[0].toLatin1()), declared);
    }
    if (command == QLatin1String("show")) {
        platform::TSharedBlock block;
        if (!block.Open(kExeInterfaceName, sizeof(TExeInterfaceBlock))) {
            Err() << "no shared block\n";
            return 1;
        }
        const TExeInterfaceBlock& b = Data(block);
        QTextStream out(stdout);
        out << "skin: " << SkinFileOf(b) << "\ntint: 0x" << QString::number(b.SkinTint, 16)
            << (b.SkinTintOn ? " (on)" : " (off)") << "\nwindow: " << b.RingMakerWindow
            << (platform::IsWindow(b.RingMakerWindow) ? " (live)" : " (gone)") << "\n";
        return 0;
    }
    if (command == QLatin1String("/searchring")) return args.isEmpty() ? Usage() : SearchRing(args.first());
    if (command == QLatin1String("remove")) {
        platform::TSharedBlock::Remove(kExeInterfaceName);
        return 0;
    }
    return Usage();
}
