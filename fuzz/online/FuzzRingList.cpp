// Any bytes as the ring service's recommended list: the lines taken apart into rings, each row's
// caption, and the address of the first rings' pages. Captions must hold no invisible characters
// (controls, format characters in any plane, separators, unpaired surrogates), a line without
// quotes splits exactly at its semicolons, and a page address carries the list's values only in
// their own places.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "online/ufmRing.h"

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "fuzz_ring_list: %s: %s\n", what, detail.toUtf8().toHex(' ').constData());
    std::abort();
}

bool Invisible(char32_t u) {
    switch (QChar::category(u)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    return (u >= 0xE0000 && u <= 0xE00FF) || (u >= 0x1D173 && u <= 0x1D17A) || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

void CheckCaption(const QString& caption) {
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c.isHighSurrogate() && i + 1 < caption.size() && caption[i + 1].isLowSurrogate()) {
            if (Invisible(QChar::surrogateToUcs4(c, caption[i + 1])))
                Fail("an invisible character in a caption", caption);
            ++i;
        } else if (c.isSurrogate() || Invisible(c.unicode())) {
            Fail("an invisible character in a caption", caption);
        }
    }
}

// A program folder of its own holding the page template; left for the process's whole life.
const QString& ProgramFolder() {
    static const QString* folder = [] {
        auto* path =
            new QString(QDir::tempPath() +
                        QStringLiteral("/vt-fuzz-ringlist-%1/").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(*path);
        QFile ini(*path + QStringLiteral("optionv5.ini"));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[Klingmo]\r\nHotSell=http://svc/ring?id=%s&name=%s&x=%s&p=%s\r\n") < 0)
            Fail("setting up", *path);
        ini.close();
        std::atexit([] { QDir(*folder).removeRecursively(); });
        return path;
    }();
    return *folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<TRingSearchResultItem> rings = ParseRingList(text, 50);
    if (rings.size() > 50) Fail("more rows than allowed", text);
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (line.contains(u'"')) continue;
        if (SplitRingListLine(line) != line.split(u';')) Fail("a line without quotes splits otherwise", line);
    }
    int addresses = 0;
    for (const TRingSearchResultItem& ring : rings) {
        const QString caption = RingCaption(ring);
        CheckCaption(caption);
        if (addresses++ >= 3) continue;
        const QString address = HotSellAddress(ProgramFolder(), ring, caption);
        if (!address.startsWith(QStringLiteral("http://svc/ring?id=")))
            Fail("an address off its template", address);
        if (address.count(u'&') != 3 || address.count(u'?') != 1 || address.count(u'=') != 4 ||
            address.contains(u'#'))
            Fail("a value leaves its place in the address", address);
        for (const QChar c : address)
            if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
                Fail("an address character that needs encoding", address);
    }
    return 0;
}
