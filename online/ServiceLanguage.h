#pragma once
// The interface's language as the ring service's pages are asked for it.
#include <QByteArray>
#include <QString>

// "zh" or "en": the language the window speaks (the loaded translation says which).
QString ServiceLanguage();

// address with "lang=<ServiceLanguage()>" in its query; only http and https addresses, and an
// address that names a language already keeps its own.
QString WithServiceLanguage(const QString& address);

// The Accept-Language header that goes with every request for a page: "zh-CN,zh;q=0.9" or "en".
QByteArray ServiceAcceptLanguage();
