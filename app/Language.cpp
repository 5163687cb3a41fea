/*
 * Decides which language the window speaks and installs its translations. The choice comes from a
 * --lang option, which LanguageFromArguments removes from the arguments, or else from the system
 * locale through SystemLanguage and LanguageOfLocale. InstallLanguage loads the program's
 * catalogue only for English, because the program's own texts are already Chinese.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include "platform/Dialogs.h"

TLanguage LanguageOfLocale(const QString& localeName) {
    // "zh_CN.UTF-8@variant" → "zh"; "C.UTF-8" → "C".
    QString language = localeName.trimmed().toLower();
    static const QRegularExpression kAfterLanguage(QStringLiteral("[_.@-]"));
    // The language part ends at the first "_", ".", "@" or "-", so "en-US" becomes "en" and maps
    // to English, and "de" stays whole and also maps to English.
    if (const qsizetype cut = language.indexOf(kAfterLanguage); cut >= 0) language.truncate(cut);
    if (language.isEmpty() || language == u"c" || language == u"posix" || language == u"zh")
        return TLanguage::Chinese;
    return TLanguage::English;
}

TLanguage SystemLanguage() {
    // Qt reads the desktop's choice in the usual order (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
    const QLocale system = QLocale::system();
    // A C locale carries no language of its own, so it is treated as Chinese, in the same way
    // LanguageOfLocale treats "C".
    if (system.language() == QLocale::C) return TLanguage::Chinese;
    const QStringList ui = system.uiLanguages();
    // uiLanguages lists the preferred language first; when that list is empty, system.name() is
    // used instead.
    return LanguageOfLocale(ui.isEmpty() ? system.name() : ui.first());
}

TLanguageChoice LanguageFromArguments(const QStringList& arguments) {
    TLanguageChoice choice;
    const auto take = [&choice](const QString& value) {
        if (value == u"zh")
            choice.Language = TLanguage::Chinese;
        else if (value == u"en")
            choice.Language = TLanguage::English;
        else
            choice.Error = QStringLiteral("--lang takes zh or en, not \"%1\"").arg(value);
    };
    // A later option overrides an earlier language, but an error that has been set stays set. For
    // example, ["--lang=en", "x"] gives English with Rest ["x"].
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--lang") {
            if (i + 1 >= arguments.size()) {
                choice.Error = QStringLiteral("--lang takes zh or en");
                break;
            }
            take(arguments[++i]);
        } else if (a.startsWith(u"--lang=")) {
            take(a.mid(7));
        } else {
            choice.Rest << a;
        }
    }
    return choice;
}

QString CatalogueName(TLanguage language) {
    return language == TLanguage::English ? QStringLiteral("vorntone_en.qm")
                                          : QStringLiteral("vorntone_zh.qm");
}

bool InstallLanguage(TLanguage language, const QString& programFolder) {
    if (language == TLanguage::Chinese) {
        // The program's own texts are Chinese; Qt's dialogs are brought along.
        platform::InstallQtTranslations();
        return true;
    }
    // The translator is parented to the application so it lives as long as the program; it is
    // deleted by hand when loading fails.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(CatalogueName(language),
                          QDir(programFolder).filePath(QStringLiteral("translations")))) {
        delete translator;
        return false;
    }
    // Qt's own dialogs speak English without a catalogue.
    return QCoreApplication::installTranslator(translator);
}
