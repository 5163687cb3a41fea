#include "online/ServiceLanguage.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

QString ServiceLanguage() {
    // Translated with the rest of the window, so the pages always match the texts around them.
    const QString code = QCoreApplication::translate(
        "ServiceLanguage", "zh", "language code sent to the ring service (lang=): zh or en, nothing else");
    return code == u"en" ? code : QStringLiteral("zh");
}

QString WithServiceLanguage(const QString& address) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return address;
    if (QUrlQuery(url).hasQueryItem(QStringLiteral("lang"))) return address;
    // Added as text: the rest of the address (a GBK song name, say) stays byte for byte as it was.
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    QString head = hash < 0 ? address : address.left(hash);
    const QString fragment = hash < 0 ? QString() : address.mid(hash);
    if (!head.contains(QLatin1Char('?')))
        head += QLatin1Char('?');
    else if (!head.endsWith(QLatin1Char('?')) && !head.endsWith(QLatin1Char('&')))
        head += QLatin1Char('&');
    return head + QStringLiteral("lang=") + ServiceLanguage() + fragment;
}

QByteArray ServiceAcceptLanguage() {
    return ServiceLanguage() == u"en" ? QByteArrayLiteral("en") : QByteArrayLiteral("zh-CN,zh;q=0.9");
}
