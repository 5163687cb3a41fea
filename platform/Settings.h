#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// Settings come from the host player's settings file; the program only reads it, never caches it.
inline constexpr char kSettingsFileName[] = "optionv5.ini";
inline constexpr char kSettingsSection[] = "Klingmo";
// Values are cut to this many bytes.
inline constexpr int kSettingMaxBytes = 259;

// The settings file of a program in programFolder (with a trailing '/'): optionv5.ini in its
// settings place (platform/Places.h), or the machine's when the user has none.
QString SettingsFile(const QString& programFolder);

// One value of section "Klingmo" of the settings file of a program in programFolder, as bytes in
// the system code page; empty when the file or the key is missing.
QByteArray ReadSetting(const QString& programFolder, const QByteArray& key);

// Fills a settings template with text arguments. Directives: "%%" and "%[index:][-][width][.precision]s";
// any other directive, a '*' width, or a directive beyond the given arguments fails with a message
// in error, so a template from the settings file can never read past its arguments.
bool FillTemplate(const QByteArray& pattern, const QList<QByteArray>& args, QByteArray& result,
                  QString& error);

} // namespace platform
