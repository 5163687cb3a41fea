/*
 * Tests where settings, temporary files, rings and user data go for a given program folder.
 * ComputePlaces decides from whether that folder is writable: a writable one holds everything, and
 * a read-only one sends each kind to its XDG folder. TUserHome builds a throw-away home with the
 * XDG variables pointing into a temporary folder, and TEnvironment restores every variable it
 * touched when the test ends. PlacesOf caches one answer per folder and creates the user folders.
 * ReadSetting and SettingsFile choose between the user's and the machine's settings file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Places.h"
#include "platform/Settings.h"

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class TEnvironment {
public:
    // Restoring in reverse order matters when one name was set twice: the first saved value, the
    // true original, is applied last.
    ~TEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // A null saved value marks a variable that was unset before, so it is removed again
            // rather than set empty.
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    void Set(const char* name, const QString& value) {
        Remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void Unset(const char* name) {
        Remember(name);
        qunsetenv(name);
    }

private:
    void Remember(const char* name) {
        // An unset variable is saved as a default-constructed, null QByteArray, which the
        // destructor reads as "remove".
        saved_.push_back({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    }
    std::vector<std::pair<QByteArray, QByteArray>> saved_;
};

// A home with XDG folders in a temporary folder, and a program folder of either kind.
struct TUserHome {
    // Members are destroyed in reverse order, so env restores the variables before this folder and
    // everything under it is deleted.
    QTemporaryDir dir;
    TEnvironment env;
    QString Path(const QString& relative) const { return dir.filePath(relative); }

    TUserHome() {
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        // The runtime folder is made private because ComputePlaces uses it only when others cannot
        // reach it.
        chmod(QFile::encodeName(Path(QStringLiteral("run"))).constData(), 0700);
        env.Set("HOME", Path(QStringLiteral("home")));
        env.Set("XDG_CONFIG_HOME", Path(QStringLiteral("config")));
        env.Set("XDG_DATA_HOME", Path(QStringLiteral("data")));
        env.Set("XDG_CACHE_HOME", Path(QStringLiteral("cache")));
        env.Set("XDG_RUNTIME_DIR", Path(QStringLiteral("run")));
    }
    // mode 0555: nobody may write, root included as far as the program is concerned.
    QString ProgramFolder(const QString& name, mode_t mode) const {
        QDir(dir.path()).mkpath(name);
        chmod(QFile::encodeName(Path(name)).constData(), mode);
        // The trailing slash matches the form ComputePlaces returns, so the paths compare equal as
        // plain strings.
        return Path(name) + QLatin1Char('/');
    }
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are created first, so files can be written into config or etc folders that do
    // not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failing ASSERT_TRUE only returns from this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Places, AWritableProgramFolderKeepsEverythingInIt) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("bin"), 0755);
    const platform::TPlaces p = platform::ComputePlaces(program);
    EXPECT_FALSE(p.ReadOnlyProgram);
    EXPECT_EQ(p.Program, program);
    EXPECT_EQ(p.Settings, program);
    EXPECT_EQ(p.Temporary, program);
    EXPECT_EQ(p.Rings, program + QStringLiteral("Ring/"));
    EXPECT_EQ(p.UserData, program);
    EXPECT_EQ(p.UserSkins, QString());
    EXPECT_EQ(p.SystemSettings, QString()); // the folder's own settings or none, as always
    // A folder that is not there is nobody's installed copy either.
    EXPECT_FALSE(platform::ComputePlaces(home.Path(QStringLiteral("missing/"))).ReadOnlyProgram);
}

TEST(Places, AReadOnlyProgramFolderSendsTheUsersFilesToTheXdgFolders) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("usr/lib/vorntone"), 0555);
    const platform::TPlaces p = platform::ComputePlaces(program);
    EXPECT_TRUE(p.ReadOnlyProgram);
    EXPECT_EQ(p.Program, program);
    EXPECT_EQ(p.Settings, home.Path(QStringLiteral("config/vorntone/")));
    // The machine-wide settings folder is a fixed absolute path, not one inside the temporary
    // home.
    EXPECT_EQ(p.SystemSettings, QStringLiteral("/etc/vorntone/"));
    // Temporary files go to the private XDG_RUNTIME_DIR that TUserHome set up.
    EXPECT_EQ(p.Temporary, home.Path(QStringLiteral("run/vorntone/")));
    EXPECT_EQ(p.UserData, home.Path(QStringLiteral("data/vorntone/")));
    EXPECT_EQ(p.UserSkins, home.Path(QStringLiteral("data/vorntone/Skins/")));
    // No user-dirs.dirs: the music folder is ~/Music.
    EXPECT_EQ(p.Rings, home.Path(QStringLiteral("home/Music/Ringtones/")));
}

TEST(Places, WithoutXdgVariablesTheHomeFoldersAreUsed) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("ro"), 0555);
    // Each variable is either unset or set to a relative path, which must count as unset, so every
    // fallback under HOME is taken.
    const struct {
        const char* name;
        const char* value; // nullptr: unset
    } cases[] = {{"XDG_CONFIG_HOME", nullptr},
                 {"XDG_DATA_HOME", nullptr},
                 {"XDG_CACHE_HOME", "relative/cache"}, // relative paths are to be ignored
                 {"XDG_RUNTIME_DIR", nullptr}};
    for (const auto& c : cases) {
        if (c.value)
            home.env.Set(c.name, QString::fromLatin1(c.value));
        else
            home.env.Unset(c.name);
    }
    const platform::TPlaces p = platform::ComputePlaces(program);
    // The fallbacks are the XDG base directory defaults under HOME: .config, .local/share and
    // .cache.
    EXPECT_EQ(p.Settings, home.Path(QStringLiteral("home/.config/vorntone/")));
    EXPECT_EQ(p.UserData, home.Path(QStringLiteral("home/.local/share/vorntone/")));
    // No runtime folder: the temporary ring goes to the cache folder.
    EXPECT_EQ(p.Temporary, home.Path(QStringLiteral("home/.cache/vorntone/")));
}

TEST(Places, ARuntimeFolderOthersCanReachIsNotUsed) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("ro"), 0555);
    // Mode 0755 lets others enter the runtime folder, so it is rejected and Temporary falls back
    // to XDG_CACHE_HOME.
    chmod(QFile::encodeName(home.Path(QStringLiteral("run"))).constData(), 0755);
    EXPECT_EQ(platform::ComputePlaces(program).Temporary, home.Path(QStringLiteral("cache/vorntone/")));
    // Only root can give the folder to another owner, so the second case runs only then.
    if (geteuid() == 0) {
        // Private, but another user's.
        chmod(QFile::encodeName(home.Path(QStringLiteral("run"))).constData(), 0700);
        ASSERT_EQ(chown(QFile::encodeName(home.Path(QStringLiteral("run"))).constData(), 65534, 65534), 0);
        EXPECT_EQ(platform::ComputePlaces(program).Temporary, home.Path(QStringLiteral("cache/vorntone/")));
    }
}

TEST(Places, TheRingFolderFollowsTheDesktopsMusicFolder) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("ro"), 0555);
    // A user-dirs.dirs file in XDG_CONFIG_HOME names the music folder with $HOME expanded, and
    // rings go to its Ringtones subfolder.
    WriteFile(home.Path(QStringLiteral("config/user-dirs.dirs")), "XDG_MUSIC_DIR=\"$HOME/Muziek\"\n");
    EXPECT_EQ(platform::ComputePlaces(program).Rings, home.Path(QStringLiteral("home/Muziek/Ringtones/")));
}

TEST(Places, TheSystemsOwnTreeIsReadOnlyEvenForRoot) {
    // These system paths count as read-only whether or not this process could write them, with or
    // without a trailing slash.
    EXPECT_TRUE(platform::IsReadOnlyFolder(QStringLiteral("/usr/lib")));
    EXPECT_TRUE(platform::IsReadOnlyFolder(QStringLiteral("/usr/")));
    TUserHome home;
    // A folder merely named usr elsewhere is judged by its mode, not by its name.
    EXPECT_FALSE(platform::IsReadOnlyFolder(home.ProgramFolder(QStringLiteral("usr"), 0755)));
    EXPECT_TRUE(platform::IsReadOnlyFolder(home.ProgramFolder(QStringLiteral("r"), 0555)));
    // A missing path or an empty string is never reported as read-only.
    EXPECT_FALSE(platform::IsReadOnlyFolder(home.Path(QStringLiteral("none"))));
    EXPECT_FALSE(platform::IsReadOnlyFolder(QString()));
}

TEST(Places, TheUsersFoldersAreMadeOnFirstAsking) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("ro"), 0555);
    // PlacesOf returns a reference into its cache and, for a read-only program folder, creates the
    // user folders on the way.
    const platform::TPlaces& p = platform::PlacesOf(program);
    for (const QString& folder : {p.Settings, p.UserData, p.UserSkins, p.Temporary})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(p.Temporary).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Asked again: the same answer, from the first time.
    EXPECT_EQ(&platform::PlacesOf(program), &p);
    // Nothing is made for a writable folder.
    const QString writable = home.ProgramFolder(QStringLiteral("rw"), 0755);
    platform::PlacesOf(writable);
    EXPECT_EQ(QDir(writable).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST(Places, SettingsComeFromTheUserElseFromTheMachine) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("ro"), 0555);
    platform::TPlaces places = platform::ComputePlaces(program);
    places.SystemSettings = home.Path(QStringLiteral("etc/vorntone/"));
    // SetPlacesOf replaces the cached entry, so the machine settings are read from inside the
    // temporary home instead of /etc.
    platform::SetPlacesOf(program, places);
    const QString user = places.Settings + QStringLiteral("optionv5.ini");
    const QString machine = places.SystemSettings + QStringLiteral("optionv5.ini");

    // Neither: empty.
    EXPECT_EQ(platform::ReadSetting(program, "UpLoad"), QByteArray());
    // The machine's, while the user has none.
    WriteFile(machine, "[Klingmo]\r\nUpLoad=http://machine/upload\r\nPinda=http://machine/pinda\r\n");
    EXPECT_EQ(platform::SettingsFile(program), machine);
    EXPECT_EQ(platform::ReadSetting(program, "UpLoad"), QByteArray("http://machine/upload"));
    // The user's file, once there, is the whole truth: a key it lacks is empty, not the machine's.
    WriteFile(user, "[Klingmo]\r\nUpLoad=http://mine/upload\r\n");
    EXPECT_EQ(platform::SettingsFile(program), user);
    EXPECT_EQ(platform::ReadSetting(program, "UpLoad"), QByteArray("http://mine/upload"));
    EXPECT_EQ(platform::ReadSetting(program, "Pinda"), QByteArray());
    // Nothing of this touched the program folder.
    EXPECT_EQ(QDir(program).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST(Places, AWritableFolderReadsOnlyItsOwnSettings) {
    TUserHome home;
    const QString program = home.ProgramFolder(QStringLiteral("rw"), 0755);
    // The user's XDG settings file exists but is ignored: a writable program folder reads only its
    // own optionv5.ini.
    WriteFile(home.Path(QStringLiteral("config/vorntone/optionv5.ini")), "[Klingmo]\nUpLoad=http://user/\n");
    EXPECT_EQ(platform::ReadSetting(program, "UpLoad"), QByteArray());
    WriteFile(program + QStringLiteral("optionv5.ini"), "[Klingmo]\nUpLoad=http://folder/\n");
    EXPECT_EQ(platform::ReadSetting(program, "UpLoad"), QByteArray("http://folder/"));
}
