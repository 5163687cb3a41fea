#pragma once
// Where each kind of file lives. A program folder the user may write to (a build folder) keeps
// everything in it, as it always has; a read-only one (an installed package) keeps only what it
// ships, and what the program writes goes to the user's own folders (XDG base directories).
#include <QString>

namespace platform {

struct TPlaces {
    QString Program;        // shipped files: player library, AudioPlugins/, SkinRes.skn, Skins/
    QString Settings;       // optionv5.ini (read) and the usage file (written)
    QString SystemSettings; // optionv5.ini of the machine, read when Settings has none; empty: none
    QString Temporary;      // the temporary upload ring
    QString Rings;          // the default save folder
    QString UserSkins;      // the user's own skin archives, after the shipped ones; empty: none
    QString UserData;       // files the program writes for the user (the skin template)
    bool ReadOnlyProgram = false;
};
// Every folder above ends with '/'.

// Whether folder exists and the running user may not create files in it: by its permission bits
// or its file system (root's power to write anywhere does not count), or because it lies in the
// system's own tree (/usr, but for the source folders /usr/src and /usr/local/src), which belongs
// to the package manager.
bool IsReadOnlyFolder(const QString& folder);

// The places of a program in programFolder (with a trailing '/'): all in that folder unless it is
// read-only, then the user's folders from HOME and the XDG variables. Creates nothing.
TPlaces ComputePlaces(const QString& programFolder);

// The places of a program in programFolder, worked out once per folder; the user's folders that
// the program writes to are created on the way.
const TPlaces& PlacesOf(const QString& programFolder);

// Makes PlacesOf(programFolder) answer places (tests point them at temporary folders).
void SetPlacesOf(const QString& programFolder, const TPlaces& places);

// Where the machine's settings are when the user has none.
inline constexpr char kSystemSettingsFolder[] = "/etc/vorntone/";

} // namespace platform
