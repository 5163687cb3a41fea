// The program from an unpacked package whose folder is read-only, as a user starts it: it runs,
// opens the song it is given (also through a second start), reads the user's settings and writes
// only to the user's XDG folders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstring>
#include <signal.h>

#include "app/SingleInstance.h"
#include "platform/SharedBlock.h"
#include "tests/packaging/PackagingSupport.h"
#include "tests/support/TestApp.h"
#include "tests/support/Wait.h"

namespace {

// The window a running instance published, 0 while there is none.
platform::WindowHandle PublishedWindow() {
    platform::TSharedBlock block;
    if (!block.Open(kSingleInstanceMappingName, 4)) return 0;
    uint32_t handle = 0;
    std::memcpy(&handle, block.Data(), 4);
    return handle != 0 && platform::IsWindow(handle) ? handle : 0;
}

} // namespace

TEST(UnpackedProgram, RunsReadOnlyOpensSongsAndWritesOnlyToTheUsersFolders) {
    vt_test::CoreApp();
    const QString deb = vt_test::PackageFile(QStringLiteral("vorntone"));
    ASSERT_FALSE(deb.isEmpty()) << "no vorntone package in " VT_PACKAGE_DIR;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(vt_test::Unpack(deb, root));
    for (const QString& d : {home, config, runtime})
        QDir().mkpath(d);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The user's settings name a service here; the window asks it for the recommended list at once.
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    QByteArray request;
    QObject::connect(&service, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = service.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
            request += s->readAll();
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    QDir().mkpath(config + QStringLiteral("/vorntone"));
    QFile settings(config + QStringLiteral("/vorntone/optionv5.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[Klingmo]\r\nRecommand=http://127.0.0.1:%1/rings/recommended.txt\r\n")
                       .arg(service.serverPort())
                       .toUtf8());
    settings.close();

    const QString first = dir.filePath(QStringLiteral("first.wav"));
    const QString second = dir.filePath(QStringLiteral("second.mp3"));
    ASSERT_TRUE(vt_test::MakeToneSong(first, 4, 44100, 2));
    ASSERT_TRUE(vt_test::MakeToneSong(second, 4, 44100, 2));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));

    ASSERT_TRUE(vt_test::SetReadOnly(root, true));
    const auto before = vt_test::Snapshot(root);
    const QString vorntone = QDir(root).filePath(QStringLiteral("usr/bin/vorntone"));

    platform::TSharedBlock::Remove(kSingleInstanceMappingName);
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(vorntone, {first});
    ASSERT_TRUE(window.waitForStarted(10000));
    const bool up = vt_test::WaitUntil(
        [&] { return PublishedWindow() != 0 || window.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(up && PublishedWindow() != 0)
        << "the window never came up: " << window.readAllStandardError().constData();
    EXPECT_TRUE(vt_test::WaitUntil([&] { return request.contains("\r\n\r\n"); }, 20000))
        << "the user's settings were not read";
    EXPECT_TRUE(request.startsWith("GET /rings/recommended.txt ")) << request.constData();

    // "Open with" while it runs: the song goes to the running window, this start ends at once.
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(vorntone, {second});
    ASSERT_TRUE(vt_test::WaitUntil([&] { return again.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(window.state(), QProcess::Running);

    // Ended as a session's end ends it: the usual shutdown runs.
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    ASSERT_TRUE(vt_test::WaitUntil([&] { return window.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0) << window.readAllStandardError().constData();

    // Two songs opened in this run (action 1001, twice): one record, worked out by hand.
    QFile usage(config + QStringLiteral("/vorntone/klingmo.dat"));
    ASSERT_TRUE(usage.open(QIODevice::ReadOnly)) << "no usage counts in the user's config folder";
    EXPECT_EQ(usage.readAll(), QByteArray("\xE9\x03\x02\x00", 4));
    // The temporary ring's folder is the user's alone, and empty after the run.
    const QFileInfo temp(runtime + QStringLiteral("/vorntone"));
    EXPECT_TRUE(temp.isDir());
    EXPECT_EQ(temp.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    EXPECT_EQ(QDir(temp.filePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList());
    // Not one file written, moved or touched inside the package's tree.
    EXPECT_EQ(vt_test::Snapshot(root), before);
    vt_test::SetReadOnly(root, false);
}
