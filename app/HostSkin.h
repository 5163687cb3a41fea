#pragma once
// Which skin package the window shows.
#include <QString>

class QWidget;

// The index of the host's package in the skin manager, added when not loaded yet; failing that
// SkinRes.skn of the program folder, then the archives in its Skins/ and in the user's skin folder
// (platform/Places.h). -1 when none loads.
int FindOrAddSkinPackage(const QString& path, const QString& programFolder);
// Selects the package the host block names, with its tint. False when no package loads at all (the
// user has been told); a package that fails while loading is reported and the program goes on.
bool SelectHostSkin(QWidget* owner, const QString& programFolder);
// Whether the package the host block names (as SelectHostSkin would find it) says its look is dark.
bool HostSkinIsDark(const QString& programFolder);
