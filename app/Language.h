#pragma once
// The language the window speaks: Chinese (the program's own texts) or English (translations/).
#include <QString>
#include <QStringList>
#include <optional>

enum class TLanguage { Chinese, English };

// Chinese for a Chinese locale and for none at all ("C", "POSIX", empty); English for any other.
// localeName is a POSIX or BCP 47 name: "zh_CN.UTF-8", "en-US", "de".
TLanguage LanguageOfLocale(const QString& localeName);

// The language of this session's messages, as the desktop sets it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
TLanguage SystemLanguage();

struct TLanguageChoice {
    std::optional<TLanguage> Language; // from "--lang zh|en", when given
    QStringList Rest;                  // the arguments without the option
    QString Error;                     // non-empty when the option is malformed
};

// Takes "--lang zh|en" or "--lang=zh|en" out of the program's arguments.
TLanguageChoice LanguageFromArguments(const QStringList& arguments);

// Makes every later text of the program and of Qt's own dialogs speak language: loads
// translations/vorntone_<code>.qm from the program folder for English and Qt's catalogue for the
// language. False (the window stays Chinese) when the program's catalogue cannot be loaded.
bool InstallLanguage(TLanguage language, const QString& programFolder);

// The catalogue's file name in the program folder's translations/ ("vorntone_en.qm").
QString CatalogueName(TLanguage language);
