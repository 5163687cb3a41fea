// Any bytes as a skin archive: load, extract every member, read the header document from it.
#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "skin/uQelSkins.h"
#include "skin/uQelZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZipFile zip;
    zip.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // Each loaded member must have both a header and a file entry, whatever the input bytes are.
    if (zip.Headers.size() != zip.Files.size()) __builtin_trap();
    // The index runs from -1 to Count(), one past each end, so Extract also gets out-of-range
    // indexes; it may throw for them, but it must never return more than kMaxMemberSize.
    for (int i = -1; i <= zip.Count(); ++i) {
        try {
            const QByteArray bytes = zip.Extract(i);
            if (bytes.size() > static_cast<qsizetype>(TZipFile::kMaxMemberSize)) __builtin_trap();
        } catch (const std::exception&) {
        }
        // NameText is only called for valid indexes.
        if (i >= 0 && i < zip.Count()) (void)zip.NameText(i);
    }
    try {
        std::unique_ptr<QBuffer> stream;
        if (zip.ExtractStream(QStringLiteral("SkinResDef.xml"), stream))
            (void)TSkinManager::ReadSkinHeader(*stream);
    } catch (const std::exception&) {
    }
    return 0;
}
