#pragma once
// The service's web pages: plain HTML5 in UTF-8, no scripts, every stored or requested text escaped.
#include "service/RingDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>

// & < > " ' as entities: safe in element text and in double-quoted attributes.
QString HtmlEscape(const QString& text);

namespace pages {

QByteArray StyleSheet();
// "Singer - Song", or the song alone.
QString RingTitle(const RingRecord& ring);

QByteArray RingPage(const RingRecord& ring, int listSection);
QByteArray ToPhonePage(const RingRecord& ring, const QString& phone, const QString& downloadUrl,
                       const QString& qrSvg);
QByteArray ToPersonPage(const RingRecord& ring, const QList<RingRecord>& rings);
QByteArray OtherRingPage(const QString& name, const QList<RingRecord>& rings);
QByteArray PindaPage(const QString& query, int page, int pageCount, qint64 total,
                     const QList<RingRecord>& rings);
QByteArray HelpPage();
QByteArray ErrorPage(const QString& message);

} // namespace pages
