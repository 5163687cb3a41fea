// Any bytes as "SkinResDef.xml": the header parse, then the whole document as the manager parses
// it, with every element read through a skin item and every name used as a lookup path.
#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>

#include "skin/uQelSkins.h"

namespace {
void ReadAll(pugi::xml_node el, int depth) {
    if (depth > 64) return;
    const TSkinItem item(nullptr, el);
    for (pugi::xml_attribute a : el.attributes()) {
        const QString name = QString::fromUtf8(a.name());
        QString s;
        int i;
        bool b;
        QRgb c;
        TSkinRect r;
        TAnchors an;
        const QImage* img;
        item.ReadString(name, s);
        item.ReadInteger(name, i);
        item.ReadBool(name, b);
        item.ReadColor(name, c);
        item.ReadRect(name, r);
        item.ReadAnchors(name, an);
        item.ReadImage(name, img);
        (void)FindChild(el, s);
    }
    TNameValueList list;
    item.ReadList(QStringLiteral("Image"), QStringLiteral("Name"), list, QStringLiteral("File"));
    for (pugi::xml_node c : el.children())
        ReadAll(c, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    const auto header = TSkinManager::ReadSkinHeader(stream);
    if (stream.pos() > 2048) __builtin_trap();
    if (!header) return 0;
    pugi::xml_document doc;
    if (doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default,
                        pugi::encoding_utf8))
        ReadAll(doc.document_element(), 0);
    return 0;
}
