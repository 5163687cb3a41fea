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
//   vorntone-hostsim /searchring TEXT  what the host does for a ring search: shows the ring
//         [--screenshot FILE]          service's search page ("Pinda" in optionv5.ini) for TEXT in a
//                                      web window of its own until it is closed; with --screenshot,
//                                      saves the loaded window as FILE, prints the page's title and
//                                      exits
#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>
#include <memory>

#include "app/uExeInterface.h"
#include "online/WebBrowser.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/EmbeddedBrowser.h"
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
             "       vorntone-hostsim raw HEX [--declared N]\n"
             "       vorntone-hostsim /searchring TEXT [--screenshot FILE]\n";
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

// The search page of the service for text: the browse page with the text as its query, shown in
// a web window of the host's own, as the host player shows it. screenshot (when given) is where the
// loaded window is saved before the simulator exits.
int SearchRing(int argc, char* argv[], const QString& text, const QString& screenshot) {
    platform::RouteLibraryChatter();
    platform::PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    QUrl url(platform::FromGbk(platform::ReadSetting(platform::ProgramFolder(), "Pinda")));
    if (!url.isValid() || url.host().isEmpty()) {
        Err() << "no ring service address (Pinda) in optionv5.ini\n";
        return 1;
    }
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("q"));
    query.addQueryItem(QStringLiteral("q"), QString::fromUtf8(QUrl::toPercentEncoding(text)));
    url.setQuery(query);
    QTextStream(stdout) << url.toString(QUrl::FullyEncoded) << Qt::endl;

    QWidget window;
    window.setWindowTitle(QStringLiteral(u"Vorn - 铃声搜索：%1").arg(text));
    window.resize(820, 620);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new TWebBrowser(&window);
    layout->addWidget(browser);
    int result = 0;
    if (!screenshot.isEmpty()) {
        browser->OnDocumentComplete = [&](TWebBrowser*, bool ok) {
            // A moment for the page to be drawn after it has loaded.
            QTimer::singleShot(500, &window, [&, ok] {
                QTextStream(stdout) << browser->title() << Qt::endl;
                if (!window.grab().save(screenshot) || !ok) result = 1;
                app.quit();
            });
        };
    }
    browser->Navigate(url.toString(QUrl::FullyEncoded));
    window.show();
    app.exec();
    return result;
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
    // A ring search shows a window; every other command is a console one.
    if (argc >= 2 && std::strcmp(argv[1], "/searchring") == 0) {
        if (argc < 3) return Usage();
        QString screenshot;
        if (argc >= 5 && std::strcmp(argv[3], "--screenshot") == 0)
            screenshot = QString::fromLocal8Bit(argv[4]);
        else if (argc != 3)
            return Usage();
        return SearchRing(argc, argv, QString::fromLocal8Bit(argv[2]), screenshot);
    }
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
    if (command == QLatin1String("remove")) {
        platform::TSharedBlock::Remove(kExeInterfaceName);
        return 0;
    }
    return Usage();
}
