#pragma once
// The service's web pages: plain HTML5 in UTF-8, no scripts, every stored or requested text escaped.
#include "service/PageTexts.h"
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

// Every page in the locale's language; its links to other pages name the language when it must.
QByteArray RingPage(const PageLocale& locale, const RingRecord& ring, int listSection);
QByteArray ToPhonePage(const PageLocale& locale, const RingRecord& ring, const QString& phone,
                       const QString& downloadUrl, const QString& qrSvg);
QByteArray ToPersonPage(const PageLocale& locale, const RingRecord& ring, const QList<RingRecord>& rings);
QByteArray OtherRingPage(const PageLocale& locale, const QString& name, const QList<RingRecord>& rings);
QByteArray PindaPage(const PageLocale& locale, const QString& query, int page, int pageCount, qint64 total,
                     const QList<RingRecord>& rings);
QByteArray HelpPage(const PageLocale& locale);
QByteArray ErrorPage(const PageLocale& locale, const QString& message);

} // namespace pages
