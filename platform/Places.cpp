#include "platform/Places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kAppFolder[] = "vorntone/";

QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// An XDG variable counts only with an absolute path; otherwise HOME + fallback.
QString XdgFolder(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (value.startsWith(QLatin1Char('/'))) return WithSlash(QDir::cleanPath(value));
    return WithSlash(QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback)));
}

// XDG_RUNTIME_DIR only when it is what the session promises: ours alone.
QString RuntimeFolder() {
    const QByteArray value = qgetenv("XDG_RUNTIME_DIR");
    if (!value.startsWith('/')) return QString();
    struct stat st {};
    if (stat(value.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0077) != 0)
        return QString();
    return WithSlash(QDir::cleanPath(QString::fromLocal8Bit(value)));
}

QString MusicFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) music = QDir::homePath();
    return WithSlash(QDir::cleanPath(music));
}

struct TPlacesCache {
    std::mutex lock;
    std::map<QString, TPlaces> byFolder; // a node stays where it is: answers are references
};

TPlacesCache& Cache() {
    static TPlacesCache cache;
    return cache;
}

void CreateUserFolders(const TPlaces& places) {
    if (!places.ReadOnlyProgram) return;
    for (const QString& folder : {places.Settings, places.UserData, places.UserSkins})
        if (!folder.isEmpty()) QDir().mkpath(folder);
    // The temporary ring is the user's business alone.
    if (!places.Temporary.isEmpty() && QDir().mkpath(places.Temporary))
        chmod(QFile::encodeName(places.Temporary).constData(), 0700);
}

} // namespace

bool IsReadOnlyFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    struct stat st {};
    if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The package manager's tree (sources people build in excepted).
    if ((path == "/usr" || path.startsWith("/usr/")) && !path.startsWith("/usr/src/") &&
        !path.startsWith("/usr/local/src/"))
        return true;
    // access() catches read-only mounts; the bits catch what root may override.
    if (access(path.constData(), W_OK | X_OK) != 0) return true;
    if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) == 0;
    gid_t groups[256];
    const int count = getgroups(256, groups);
    bool inGroup = st.st_gid == getegid();
    for (int i = 0; i < count && !inGroup; ++i)
        inGroup = groups[i] == st.st_gid;
    return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) == 0;
}

TPlaces ComputePlaces(const QString& programFolder) {
    TPlaces places;
    places.Program = WithSlash(programFolder);
    if (!IsReadOnlyFolder(places.Program)) {
        // Everything in the program folder, as it has always been.
        places.Settings = places.Program;
        places.Temporary = places.Program;
        places.Rings = places.Program + QStringLiteral("Ring/");
        places.UserData = places.Program;
        return places;
    }
    places.ReadOnlyProgram = true;
    const QString app = QLatin1String(kAppFolder);
    places.Settings = XdgFolder("XDG_CONFIG_HOME", ".config") + app;
    places.SystemSettings = QLatin1String(kSystemSettingsFolder);
    const QString runtime = RuntimeFolder();
    places.Temporary = (runtime.isEmpty() ? XdgFolder("XDG_CACHE_HOME", ".cache") : runtime) + app;
    places.UserData = XdgFolder("XDG_DATA_HOME", ".local/share") + app;
    places.UserSkins = places.UserData + QStringLiteral("Skins/");
    // Phones keep their rings in "Ringtones"; beside the user's music it is easy to find and copy.
    places.Rings = MusicFolder() + QStringLiteral("Ringtones/");
    return places;
}

const TPlaces& PlacesOf(const QString& programFolder) {
    TPlacesCache& cache = Cache();
    const QString key = WithSlash(programFolder);
    std::lock_guard guard(cache.lock);
    auto it = cache.byFolder.find(key);
    if (it == cache.byFolder.end()) {
        it = cache.byFolder.emplace(key, ComputePlaces(key)).first;
        CreateUserFolders(it->second);
    }
    return it->second;
}

void SetPlacesOf(const QString& programFolder, const TPlaces& places) {
    TPlacesCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    cache.byFolder[WithSlash(programFolder)] = places;
}

} // namespace platform
