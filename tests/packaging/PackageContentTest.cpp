// What the two packages hold, as dpkg-deb, lintian, desktop-file-validate, appstreamcli,
// systemd-analyze and the shared MIME database see it, and the command-line programs run from an
// unpacked, read-only copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "app/SongKinds.h"
#include "tests/packaging/PackagingSupport.h"

using vt_test::PackageFile;

namespace {

// Shared by the file names of the desktop entry, the metainfo and the icons checked below.
const QString kAppId = QStringLiteral("io.github.vorntone.VornTone");

// Reads one control field of a .deb with dpkg-deb -f and trims the trailing line end.
QString Field(const QString& deb, const QString& field) {
    return QString::fromUtf8(
               vt_test::Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, field}).Out)
        .trimmed();
}

// The package's files as dpkg-deb lists them: "./usr/bin/vorntone" → "l" (link), "f" (file) or "d".
QMap<QString, QString> Contents(const QString& deb) {
    QMap<QString, QString> files;
    const QString listing = QString::fromUtf8(
        vt_test::Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}).Out);
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // -rwxr-xr-x root/root 1234 2026-12-14 12:00 ./usr/bin/x [-> target]
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with fewer than six words cannot hold a path, so they are skipped. parts[5] is the
        // path, and any link target after it is ignored.
        if (parts.size() < 6) continue;
        const QString kind = parts[0].startsWith(QLatin1Char('l'))   ? QStringLiteral("l")
                             : parts[0].startsWith(QLatin1Char('d')) ? QStringLiteral("d")
                                                                     : QStringLiteral("f");
        // Only regular files get an x for execute, e.g. -rwxr-xr-x on a file gives "fx". Links and
        // folders keep one letter even though their modes contain x.
        files.insert(parts[5], kind + (parts[0].contains(QLatin1Char('x')) && kind == QLatin1String("f")
                                           ? QStringLiteral("x")
                                           : QString()));
    }
    return files;
}

// The package names a Depends field lists (alternatives included).
QSet<QString> DependedOn(const QString& field) {
    // Splits on commas and on the bars between alternatives, then keeps each name up to its first
    // space. For example, "libc6 (>= 2.34)" gives libc6, so version constraints are dropped.
    QSet<QString> names;
    static const QRegularExpression separators(QStringLiteral("[,|]"));
    for (QString part : field.split(separators, Qt::SkipEmptyParts)) {
        part = part.trimmed();
        names.insert(
            part.left(part.indexOf(QLatin1Char(' ')) < 0 ? part.size() : part.indexOf(QLatin1Char(' '))));
    }
    return names;
}

// Both packages are unpacked into one root, as an install would place them. TearDown makes the
// root writable again, because some tests set it read-only and QTemporaryDir must still be able to
// delete it.
class DebianPackages : public ::testing::Test {
protected:
    // An empty result means no built package of that name was found in the package folder.
    void SetUp() override {
        program = PackageFile(QStringLiteral("vorntone"));
        service = PackageFile(QStringLiteral("vorntone-ringservice"));
        ASSERT_FALSE(program.isEmpty()) << "no vorntone package in " VT_PACKAGE_DIR;
        ASSERT_FALSE(service.isEmpty()) << "no vorntone-ringservice package in " VT_PACKAGE_DIR;
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("root"));
        ASSERT_TRUE(vt_test::Unpack(program, root));
        ASSERT_TRUE(vt_test::Unpack(service, root));
    }
    void TearDown() override { vt_test::SetReadOnly(root, false); }
    QString program, service;
    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(DebianPackages, NamesVersionsAndFiles) {
    const QString version = Field(program, QStringLiteral("Version"));
    EXPECT_FALSE(version.isEmpty());
    // The file names must carry the Version field and amd64, and the service must share the
    // program's version.
    EXPECT_EQ(QFileInfo(program).fileName(), QStringLiteral("vorntone_%1_amd64.deb").arg(version));
    EXPECT_EQ(QFileInfo(service).fileName(),
              QStringLiteral("vorntone-ringservice_%1_amd64.deb").arg(version));

    const QMap<QString, QString> files = Contents(program);
    const struct {
        const char* path;
        const char* kind;
    } want[] = {
        {"./usr/lib/vorntone/vorntone", "fx"},
        {"./usr/lib/vorntone/vorntone-cut", "fx"},
        {"./usr/lib/vorntone/libZEZadede.so", "f"},
        {"./usr/lib/vorntone/AudioPlugins/libVornAac.so", "f"},
        {"./usr/lib/vorntone/AudioPlugins/libmp3lame.so.0", "l"},
        {"./usr/lib/vorntone/Vorn", "l"},
        {"./usr/lib/vorntone/SkinRes.skn", "f"},
        {"./usr/lib/vorntone/Skins/VornDark.zip", "f"},
        {"./usr/lib/vorntone/vorntone.png", "f"},
        {"./usr/bin/vorntone", "l"},
        {"./usr/bin/vorntone-cut", "l"},
        {"./usr/share/applications/io.github.vorntone.VornTone.desktop", "f"},
        {"./usr/share/metainfo/io.github.vorntone.VornTone.metainfo.xml", "f"},
        {"./usr/share/icons/hicolor/48x48/apps/io.github.vorntone.VornTone.png", "f"},
        {"./usr/share/man/man1/vorntone.1.gz", "f"},
        {"./usr/share/man/man1/vorntone-cut.1.gz", "f"},
        {"./usr/share/doc/vorntone/copyright", "f"},
        {"./usr/share/doc/vorntone/changelog.gz", "f"},
        {"./etc/vorntone/optionv5.ini", "f"},
    };
    // Each wanted path must exist with exactly its kind; an absent path gives an empty string and
    // fails.
    for (const auto& w : want)
        EXPECT_EQ(files.value(QString::fromLatin1(w.path)), QString::fromLatin1(w.kind)) << w.path;
    // Nothing of the build's own: no tests, no settings or usage files of a run.
    for (const QString& path : files.keys()) {
        EXPECT_FALSE(path.contains(QLatin1String("test"), Qt::CaseInsensitive)) << path;
        EXPECT_FALSE(path.endsWith(QLatin1String("klingmo.dat"))) << path;
        EXPECT_FALSE(path.startsWith(QLatin1String("./usr/lib/vorntone/optionv5.ini"))) << path;
    }

    const QMap<QString, QString> serviceFiles = Contents(service);
    for (const char* path :
         {"./usr/sbin/vorntone-ringservice", "./lib/systemd/system/vorntone-ringservice.service",
          "./etc/vorntone-ringservice/ringservice.conf", "./usr/lib/sysusers.d/vorntone-ringservice.conf",
          "./usr/share/man/man8/vorntone-ringservice.8.gz", "./usr/share/doc/vorntone-ringservice/copyright"})
        EXPECT_TRUE(serviceFiles.contains(QString::fromLatin1(path))) << path;

    // Settings under /etc are the admin's: dpkg keeps their changes.
    EXPECT_EQ(vt_test::Execute(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-I"), program, QStringLiteral("conffiles")})
                  .Out,
              QByteArray("/etc/vorntone/optionv5.ini\n"));
    EXPECT_EQ(vt_test::Execute(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-I"), service, QStringLiteral("conffiles")})
                  .Out,
              QByteArray("/etc/vorntone-ringservice/ringservice.conf\n"));
}

TEST_F(DebianPackages, DependOnWhatTheyLinkAndWhatTheyLoad) {
    // The names are checked one by one, so extra dependencies are allowed and only missing ones
    // fail.
    const QSet<QString> program_ = DependedOn(Field(program, QStringLiteral("Depends")));
    // Linked (found by dpkg-shlibdeps), loaded at run time, and started as a process.
    for (const char* name :
         {"libc6", "libqt6widgets6", "libqt6network6", "libavformat59", "libcurl4", "libpugixml1v5",
          "libsdl2-2.0-0", "libfluidsynth3", "libmp3lame0", "libqt6webenginecore6-bin", "fonts-noto-cjk"})
        EXPECT_TRUE(program_.contains(QString::fromLatin1(name))) << name;
    // Recommends are read separately: apt installs them by default, but they are not required.
    const QSet<QString> recommended = DependedOn(Field(program, QStringLiteral("Recommends")));
    EXPECT_TRUE(recommended.contains(QStringLiteral("timgm6mb-soundfont")));
    EXPECT_TRUE(recommended.contains(QStringLiteral("qt6-translations-l10n")));
    const QSet<QString> service_ = DependedOn(Field(service, QStringLiteral("Depends")));
    for (const char* name : {"libc6", "libqt6httpserver6", "libqt6sql6", "libqt6sql6-sqlite", "adduser"})
        EXPECT_TRUE(service_.contains(QString::fromLatin1(name))) << name;
    // The service must not pull in the widgets library.
    EXPECT_FALSE(service_.contains(QStringLiteral("libqt6widgets6")));
}

TEST_F(DebianPackages, LintianFindsNoErrors) {
    // Skipped rather than failed when lintian is absent. The run is given up to 280 seconds.
    if (!vt_test::HaveTool(QStringLiteral("lintian"))) GTEST_SKIP() << "lintian is not installed";
    const vt_test::TRun r = vt_test::Execute(
        QStringLiteral("lintian"), {QStringLiteral("--no-tag-display-limit"), program, service}, 280000);
    const QString report = QString::fromUtf8(r.Out + r.Err);
    QStringList errors;
    // Only lines tagged E: count; warnings and informational tags are allowed.
    for (const QString& line : report.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("E: "))) errors << line;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n'));
    // lintian itself ran through (it exits non-zero for errors only).
    EXPECT_TRUE(r.ExitCode == 0 || !errors.isEmpty()) << report;
}

TEST_F(DebianPackages, ProgramsFindWhatTheyBringBesideThemselves) {
    // No path of the build machine in any program or library; where a search path is set, it is
    // relative to the file itself.
    const QStringList elf = {QStringLiteral("usr/lib/vorntone/vorntone"),
                             QStringLiteral("usr/lib/vorntone/vorntone-cut"),
                             QStringLiteral("usr/lib/vorntone/libZEZadede.so"),
                             QStringLiteral("usr/lib/vorntone/AudioPlugins/libVornAac.so"),
                             QStringLiteral("usr/sbin/vorntone-ringservice")};
    // Captures the bracketed list in readelf -d output. For example, "(RUNPATH) Library runpath:
    // [$ORIGIN:$ORIGIN/lib]" gives two entries, each of which must start with $ORIGIN.
    static const QRegularExpression runpath(
        QStringLiteral("\\((?:RUNPATH|RPATH)\\)\\s+Library [a-z]+path: \\[(.*)\\]"));
    for (const QString& file : elf) {
        const vt_test::TRun r =
            vt_test::Execute(QStringLiteral("readelf"), {QStringLiteral("-d"), QDir(root).filePath(file)});
        ASSERT_EQ(r.ExitCode, 0) << file;
        const QRegularExpressionMatch m = runpath.match(QString::fromUtf8(r.Out));
        // A file with neither RUNPATH nor RPATH passes this part.
        if (m.hasMatch()) {
            for (const QString& entry : m.captured(1).split(QLatin1Char(':')))
                EXPECT_TRUE(entry.startsWith(QLatin1String("$ORIGIN"))) << file << ": " << entry;
        }
        // Stripped: no symbol table or debugging sections travel in the package.
        const vt_test::TRun sections =
            vt_test::Execute(QStringLiteral("readelf"), {QStringLiteral("-S"), QDir(root).filePath(file)});
        EXPECT_FALSE(sections.Out.contains(".debug_info")) << file;
    }
}

// The unpacked root is made read-only and snapshotted before the cuts, so the final comparison
// proves cutting rings writes nothing beside the program.
TEST_F(DebianPackages, CutRendersRingsFromAReadOnlyUnpackedCopy) {
    const QString song = dir.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(vt_test::MakeToneSong(song, 6, 44100, 2));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ASSERT_TRUE(vt_test::SetReadOnly(root, true));
    const auto before = vt_test::Snapshot(root);
    // MP3 through LAME (the link in AudioPlugins/ leads outside an unpacked copy: the system's
    // library is used), M4R through the AAC plug-in beside the program.
    for (const QString& name : {QStringLiteral("ring.mp3"), QStringLiteral("ring.m4r")}) {
        // Cutting from second 1 to second 4 must give a ring lasting 3 seconds, to within 0.1, in
        // each format.
        const vt_test::TRun r =
            vt_test::Execute(QDir(root).filePath(QStringLiteral("usr/bin/vorntone-cut")),
                             {song, QStringLiteral("-o"), QDir(out).filePath(name), QStringLiteral("--start"),
                              QStringLiteral("1"), QStringLiteral("--end"), QStringLiteral("4")});
        ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Err.constData();
        // ffprobe's view of the ring: about three seconds of audio.
        const vt_test::TRun probe =
            vt_test::Execute(QStringLiteral("ffprobe"),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                              QStringLiteral("format=duration"), QStringLiteral("-of"),
                              QStringLiteral("csv=p=0"), QDir(out).filePath(name)});
        ASSERT_EQ(probe.ExitCode, 0) << name;
        EXPECT_NEAR(probe.Out.trimmed().toDouble(), 3.0, 0.1) << name;
    }
    EXPECT_EQ(vt_test::Snapshot(root), before);
}

TEST_F(DebianPackages, DesktopEntryIsValidAndOffersEverySongKind) {
    const QString entry =
        QDir(root).filePath(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId));
    if (vt_test::HaveTool(QStringLiteral("desktop-file-validate"))) {
        const vt_test::TRun r = vt_test::Execute(QStringLiteral("desktop-file-validate"), {entry});
        EXPECT_EQ(r.ExitCode, 0) << r.Out.constData() << r.Err.constData();
        // The output must be empty, so hints and warnings also fail the test, not only errors.
        EXPECT_EQ(r.Out + r.Err, QByteArray()) << "hints or warnings";
    } else {
        // Without the tool, the test still checks the MimeType and Exec lines.
        std::printf("desktop-file-validate is not installed: the entry is not validated\n");
    }
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QSet<QString> listed;
    QString exec;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("MimeType="))
            for (const QString& t :
                 QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                listed.insert(t);
        if (line.startsWith("Exec=")) exec = QString::fromUtf8(line.mid(5));
    }
    // One file per start: the window opens one song at a time.
    EXPECT_EQ(exec, QStringLiteral("vorntone %f"));

    // The shared MIME database names the types of every extension the open dialog offers; the
    // entry lists exactly the audio and playlist types among them.
    QFile globs(QStringLiteral("/usr/share/mime/globs2"));
    // Skipped rather than failed when the shared MIME database is absent.
    if (!globs.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no shared MIME database (shared-mime-info)";
    QSet<QString> extensions;
    const QString filter = OpenDialogFilter();
    for (const QString& p :
         filter.section(QLatin1Char('|'), 1, 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        extensions.insert(p.mid(1).toLower()); // "*.MP3" -> ".mp3"
    // More than 20 extensions guards against a filter parsed into too few, which would shrink the
    // expected set unnoticed.
    ASSERT_GT(extensions.size(), 20);
    const auto wanted = [](const QString& type) {
        return type.startsWith(QLatin1String("audio/")) ||
               type == QLatin1String("application/vnd.apple.mpegurl") ||
               type == QLatin1String("application/x-cue");
    };
    QSet<QString> expected;
    for (const QByteArray& line : globs.readAll().split('\n')) {
        // weight:type:glob[:flags]
        const QList<QByteArray> parts = line.split(':');
        // Only simple *.ext globs are used; comment lines and other patterns are skipped. mid(1)
        // turns "*.mp3" into ".mp3" for comparison with the extensions.
        if (line.startsWith('#') || parts.size() < 3 || !parts[2].startsWith("*.")) continue;
        const QString type = QString::fromUtf8(parts[1]);
        if (extensions.contains(QString::fromUtf8(parts[2].mid(1)).toLower()) && wanted(type))
            expected.insert(type);
    }
    // Both set differences must be empty, so the listed types equal the expected set exactly.
    EXPECT_EQ(listed - expected, QSet<QString>()) << "listed, but not the type of a song kind";
    EXPECT_EQ(expected - listed, QSet<QString>()) << "the type of a song kind, not listed";
}

TEST_F(DebianPackages, MetadataAndIconsForSoftwareCentres) {
    const QString metainfo =
        QDir(root).filePath(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId));
    if (vt_test::HaveTool(QStringLiteral("appstreamcli"))) {
        const vt_test::TRun r =
            vt_test::Execute(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
        EXPECT_EQ(r.ExitCode, 0) << r.Out.constData() << r.Err.constData();
    } else {
        std::printf("appstreamcli is not installed: the metadata is not validated\n");
    }
    // Each hicolor size must exist at exactly that pixel size and have an alpha channel. A missing
    // file loads as a null image of size 0 by 0 and fails.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(QDir(root).filePath(
            QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }
}

TEST_F(DebianPackages, TheServiceUnitVerifies) {
    if (!vt_test::HaveTool(QStringLiteral("systemd-analyze")))
        GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
    // Checked as shipped, but for the program's path: the unpacked copy's, since nothing is
    // installed (the contents test sees the program at the path the unit names).
    QFile shipped(QDir(root).filePath(QStringLiteral("lib/systemd/system/vorntone-ringservice.service")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray unitText = shipped.readAll();
    const QByteArray exec = "ExecStart=/usr/sbin/vorntone-ringservice ";
    // The leading newline ensures ExecStart begins a line.
    ASSERT_TRUE(unitText.contains("\n" + exec));
    // exec.mid(10) drops the 10 characters of "ExecStart=", so the line becomes ExecStart= plus
    // the root plus /usr/sbin/vorntone-ringservice and its trailing space.
    unitText.replace(exec, "ExecStart=" + QFile::encodeName(root) + exec.mid(10));
    const QString copy = dir.filePath(QStringLiteral("vorntone-ringservice.service"));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(unitText);
    f.close();
    const vt_test::TRun r = vt_test::Execute(QStringLiteral("systemd-analyze"),
                                             {QStringLiteral("verify"), QStringLiteral("--man=no"), copy});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.constData() << r.Err.constData();
    EXPECT_EQ(r.Out + r.Err, QByteArray()) << "complaints";
    // Its own user, its own state folder, and no way to write elsewhere.
    for (const char* line : {"User=vorntone-ringservice", "StateDirectory=vorntone-ringservice",
                             "ProtectSystem=strict", "NoNewPrivileges=yes"})
        EXPECT_TRUE(unitText.contains(QByteArray(line) + '\n')) << line;
}

TEST_F(DebianPackages, TheServiceRunsWithItsShippedSettings) {
    const QString program_ = QDir(root).filePath(QStringLiteral("usr/sbin/vorntone-ringservice"));
    const vt_test::TRun help = vt_test::Execute(program_, {QStringLiteral("--help")});
    // Skipped when --help does not mention --config.
    if (!help.Out.contains("--config")) GTEST_SKIP() << "this service has no --config option yet";
    // Read-only from here on, so a service that writes beside its program or settings fails.
    ASSERT_TRUE(vt_test::SetReadOnly(root, true));
    // The shipped file as it is; only the data folder and port are the test's (the command line wins).
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess p;
    // --port 0 lets the service pick a port, and --port-file makes it write the port it chose,
    // which the loop below waits for.
    p.start(program_, {QStringLiteral("--config"),
                       QDir(root).filePath(QStringLiteral("etc/vorntone-ringservice/ringservice.conf")),
                       QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0"),
                       QStringLiteral("--port-file"), portFile});
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms until the port file has content, the process exits or 30 seconds pass;
    // waitForFinished serves as the pause between checks.
    while (!QFileInfo(portFile).size() && p.state() == QProcess::Running && t.elapsed() < 30000)
        p.waitForFinished(50);
    QFile f(portFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.readAllStandardError().constData();
    const QString port = QString::fromLatin1(f.readAll().trimmed());
    // curl -sf also exits non-zero for an HTTP error status, so a 404 for the list fails the
    // check.
    const vt_test::TRun list = vt_test::Execute(
        QStringLiteral("curl"),
        {QStringLiteral("-sf"), QStringLiteral("http://127.0.0.1:%1/rings/recommended.txt").arg(port)});
    EXPECT_EQ(list.ExitCode, 0);
    // terminate sends SIGTERM on Unix, and the wait lets the service exit before the temporary
    // folder is removed.
    p.terminate();
    p.waitForFinished(10000);
}
