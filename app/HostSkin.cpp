/*
 * Finds the skin package the host block names and selects it, reading the block through
 * ReadExeInterface on each call. FindOrAddSkinPackage checks a list of candidates against the skin
 * manager returned by SkinManager(). It reuses a package that is already loaded, or adds the first
 * candidate that loads. SelectHostSkin and HostSkinIsDark both start from that index, so either
 * one may add a package to the manager.
 */
#include "app/HostSkin.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include "app/uExeInterface.h"
#include "platform/Dialogs.h"
#include "platform/Places.h"
#include "skin/uQelSkins.h"

int FindOrAddSkinPackage(const QString& path, const QString& programFolder) {
    TSkinManager* skins = SkinManager();
    // Matching ignores case, and an empty candidate never matches, so a block that names no file
    // falls through to SkinRes.skn.
    const auto loaded = [skins](const QString& p) {
        for (int i = 0; i < skins->SkinCount(); ++i)
            if (!p.isEmpty() && skins->Skins(i)->Path.compare(p, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    // The host's package, then SkinRes.skn, then the archives in Skins/ (the user's own after the
    // shipped ones); one already loaded is selected again, never added twice.
    QStringList candidates{path, programFolder + QStringLiteral("SkinRes.skn")};
    for (const QString& folder :
         {programFolder + QStringLiteral("Skins"), platform::PlacesOf(programFolder).UserSkins}) {
        // The user's skin folder may be empty; an empty folder name is skipped rather than read as
        // the current directory.
        if (folder.isEmpty()) continue;
        const QDir skinDir(folder);
        for (const QString& zip : skinDir.entryList(
                 {QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
            candidates << skinDir.filePath(zip);
    }
    for (const QString& c : candidates) {
        if (const int i = loaded(c); i >= 0) return i;
        // After a successful AddSkin the new package is taken to be the last one, so its index is
        // the count minus one.
        if (!c.isEmpty() && skins->AddSkin(c)) return skins->SkinCount() - 1;
    }
    // No candidate was found or loaded: the result is the last package the manager already holds,
    // or -1 when it holds none.
    return skins->SkinCount() - 1;
}

bool SelectHostSkin(QWidget* owner, const QString& programFolder) {
    TExeInterfaceBlock block{};
    ReadExeInterface(block);
    const int index = FindOrAddSkinPackage(SkinFileOf(block), programFolder);
    if (index < 0) {
        platform::MessageBoxes().Show(nullptr, QCoreApplication::translate("HostSkin", "加载皮肤失败!"),
                                      QCoreApplication::translate("HostSkin", "出错啦"),
                                      platform::MsgIcon::Error, platform::MsgButtons::Ok);
        return false;
    }
    try {
        // The block's tint flag is an integer, and any nonzero value turns the tint on.
        SkinManager()->SelectSkin(index, 0, false, block.SkinTintOn != 0, block.SkinTint);
    } catch (const std::exception& e) {
        // A damaged package: the error reaches the user instead of ending the program.
        platform::MessageBoxes().Show(owner, QString::fromLocal8Bit(e.what()),
                                      QCoreApplication::translate("HostSkin", "出错啦"),
                                      platform::MsgIcon::Error, platform::MsgButtons::Ok);
    }
    // Still true after a caught exception, because a package was found.
    return true;
}

bool HostSkinIsDark(const QString& programFolder) {
    TExeInterfaceBlock block{};
    ReadExeInterface(block);
    const int index = FindOrAddSkinPackage(SkinFileOf(block), programFolder);
    if (index < 0) return false;
    // The first "colorscheme" attribute decides, compared without case; a package without one
    // counts as not dark.
    for (const TKeyValue& a : SkinManager()->Skins(index)->Attributes)
        if (a.Name.compare("colorscheme", Qt::CaseInsensitive) == 0)
            return a.Value.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0;
    return false;
}
