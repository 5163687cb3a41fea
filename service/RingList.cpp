#include "service/RingList.h"

#include <QSet>

QByteArray ListField(const QString& text) {
    QString clean = text;
    for (QChar& c : clean)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    if (clean.contains(u';') || clean.startsWith(u'"')) {
        clean.replace(u'"', QStringLiteral("\"\""));
        clean = u'"' + clean + u'"';
    }
    return clean.toUtf8();
}

QByteArray RingListText(const QList<ListedRing>& rings) {
    QByteArray text;
    for (const ListedRing& r : rings) {
        text += QByteArray::number(r.ring.id) + ';' + ListField(r.ring.song) + ';' +
                ListField(r.ring.singer) + ';' + QByteArray::number(r.ring.seconds) + ';' +
                QByteArray::number(int(r.section)) + ';' + (r.isNew ? "1" : "0") + "\r\n";
    }
    return text;
}

QList<ListedRing> PickRecommended(const QList<RingRecord>& mostDownloaded, const QList<RingRecord>& newest,
                                  int count, qint64 now, qint64 newSeconds) {
    QList<ListedRing> picked;
    QSet<qint64> seen;
    const auto add = [&](const RingRecord& ring, ListSection section) {
        if (picked.size() >= count || seen.contains(ring.id)) return;
        seen.insert(ring.id);
        picked.append({ring, section, now - ring.uploadedAt < newSeconds});
    };
    // Half the list for the favourites, the rest for what came in lately.
    const int favourites = (count + 1) / 2;
    for (const RingRecord& ring : mostDownloaded)
        if (picked.size() < favourites) add(ring, ListSection::MostDownloaded);
    for (const RingRecord& ring : newest)
        add(ring, ListSection::Newest);
    for (const RingRecord& ring : mostDownloaded)
        add(ring, ListSection::MostDownloaded);
    return picked;
}
