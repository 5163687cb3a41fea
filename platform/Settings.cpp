/*
 * Locates the settings file and reads one value of its Klingmo section, and fills settings
 * templates with text arguments. SettingsFile prefers the user's own file over the machine's, and
 * ReadSetting passes that file to GetPrivateProfileString. FillTemplate walks the pattern once,
 * copying plain bytes and expanding each directive from args. At the first malformed directive it
 * stops with result emptied and error set.
 */
#include "platform/Settings.h"

#include <QFileInfo>

#include "platform/Places.h"
#include "platform/PrivateProfile.h"

namespace platform {

QString SettingsFile(const QString& programFolder) {
    const TPlaces& places = PlacesOf(programFolder);
    const QString own = places.Settings + QLatin1String(kSettingsFileName);
    // Existence is checked on every call, so a user file created while the program runs takes over
    // at the next read.
    if (places.SystemSettings.isEmpty() || QFileInfo::exists(own)) return own;
    return places.SystemSettings + QLatin1String(kSettingsFileName);
}

QByteArray ReadSetting(const QString& programFolder, const QByteArray& key) {
    // One byte more than the limit, because the reader keeps bufferSize - 1 bytes, so values come
    // back with at most 259 bytes.
    return GetPrivateProfileString(kSettingsSection, key, QByteArray(), SettingsFile(programFolder),
                                   kSettingMaxBytes + 1);
}

namespace {
// Reads a decimal number at pos; false when there is none.
bool ReadNumber(const QByteArray& s, qsizetype& pos, int& value) {
    const qsizetype start = pos;
    long long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        if (v > 1'000'000) v = 1'000'000; // widths beyond this are nonsense; keep the result bounded
        ++pos;
    }
    value = static_cast<int>(v);
    // pos is left on the first non-digit, and value is 0 when no digit was read.
    return pos > start;
}
} // namespace

bool FillTemplate(const QByteArray& pattern, const QList<QByteArray>& args, QByteArray& result,
                  QString& error) {
    result.clear();
    error.clear();
    qsizetype next = 0; // the argument a directive without index takes
    qsizetype pos = 0;
    const auto fail = [&](const QString& why) {
        result.clear();
        error = QStringLiteral("Invalid address template \"%1\": %2").arg(QString::fromLatin1(pattern), why);
        return false;
    };
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        if (c != '%') {
            result += c;
            ++pos;
            continue;
        }
        const qsizetype directiveStart = pos++;
        if (pos < pattern.size() && pattern[pos] == '%') {
            result += '%';
            ++pos;
            continue;
        }
        int number = 0;
        qsizetype afterNumber = pos;
        const bool hasNumber = ReadNumber(pattern, afterNumber, number);
        if (pos < pattern.size() && pattern[pos] == '*')
            return fail(QStringLiteral("'*' needs a number argument"));
        // Digits followed by ':' choose the argument, counted from 0; otherwise pos stays put and
        // the same digits are read again below as the width. "%1:5s" takes the second argument
        // padded to 5, and a later bare "%s" takes the third.
        if (hasNumber && afterNumber < pattern.size() && pattern[afterNumber] == ':') {
            next = number;
            pos = afterNumber + 1;
        }
        bool leftAlign = false;
        if (pos < pattern.size() && pattern[pos] == '-') {
            leftAlign = true;
            ++pos;
        }
        if (pos < pattern.size() && pattern[pos] == '*')
            return fail(QStringLiteral("'*' needs a number argument"));
        int width = 0;
        ReadNumber(pattern, pos, width);
        int precision = -1;
        if (pos < pattern.size() && pattern[pos] == '.') {
            ++pos;
            if (pos < pattern.size() && pattern[pos] == '*')
                return fail(QStringLiteral("'*' needs a number argument"));
            precision = 0;
            ReadNumber(pattern, pos, precision);
        }
        // A pattern that ends inside a directive, such as "ab%-5", fails here.
        if (pos >= pattern.size())
            return fail(QStringLiteral("unfinished directive at %1").arg(directiveStart));
        const char kind = pattern[pos++];
        if (kind != 's' && kind != 'S')
            return fail(QStringLiteral("directive %%%1 needs a kind of value that is not given")
                            .arg(QLatin1Char(kind)));
        // An explicit index also lands here: "%3:s" with two arguments reports value 4 asked for,
        // 2 given.
        if (next >= args.size())
            return fail(QStringLiteral("asks for value %1, only %2 given").arg(next + 1).arg(args.size()));
        QByteArray text = args[next++];
        // Precision cuts and width pads with spaces: "%-6.3s" with "abcdef" gives "abc" followed
        // by three spaces.
        if (precision >= 0 && text.size() > precision) text.truncate(precision);
        if (text.size() < width) {
            const QByteArray pad(width - text.size(), ' ');
            text = leftAlign ? text + pad : pad + text;
        }
        result += text;
    }
    return true;
}

} // namespace platform
