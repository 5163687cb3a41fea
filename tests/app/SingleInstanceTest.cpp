#include <gtest/gtest.h>

#include "tests/support/TestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>

#include "app/SingleInstance.h"
#include "platform/SharedBlock.h"

namespace {
const QString kProgram = QStringLiteral(VT_PROGRAM_DIR "/vorntone");

QProcessEnvironment Env() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_LOGGING_RULES", "vorntone.*=true");
    return env;
}

bool WaitForMapping(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        platform::TSharedBlock block;
        if (block.Open(kSingleInstanceMappingName, 4)) {
            uint32_t h = 0;
            std::memcpy(&h, block.Data(), 4);
            if (h != 0 && platform::IsWindow(h)) return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void Stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished(5000);
}
} // namespace

TEST(SingleInstance, SecondStartBringsTheFirstForwardAndExitsZero) {
    vt_test::CoreApp();
    platform::TSharedBlock::Remove(kSingleInstanceMappingName);
    QProcess first;
    first.setProcessEnvironment(Env());
    first.start(kProgram, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitForMapping(20000)) << "the first instance never published its window";

    QProcess second;
    second.setProcessEnvironment(Env());
    second.start(kProgram, {"ignored-argument.mp3"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QElapsedTimer t;
    t.start();
    QByteArray log;
    const QByteArray line = kBroughtToFrontLine.toUtf8();
    while (!log.contains(line) && t.elapsed() < 10000) {
        first.waitForReadyRead(100);
        log += first.readAllStandardError();
    }
    EXPECT_TRUE(log.contains(line)) << log.constData();
    Stop(first);
}

TEST(SingleInstance, AStaleMappingDoesNotStopAStart) {
    vt_test::CoreApp();
    // A block whose handle names no live window, as a crashed instance leaves it.
    platform::TSharedBlock::Remove(kSingleInstanceMappingName);
    platform::TSharedBlock stale;
    ASSERT_TRUE(stale.Create(kSingleInstanceMappingName, 4));
    const uint32_t dead = 0x7FFFFF01;
    std::memcpy(stale.Data(), &dead, 4);
    EXPECT_FALSE(BringRunningInstanceToFront());

    QProcess p;
    p.setProcessEnvironment(Env());
    p.start(kProgram, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // It runs as the first instance and overwrites the handle.
    EXPECT_TRUE(WaitForMapping(20000));
    EXPECT_NE(p.state(), QProcess::NotRunning);
    Stop(p);
    stale.Close();
}

// ---- a song on the command line ---------------------------------------------------------------

TEST(SingleInstance, OnlyOneReadableSongIsTakenFromTheCommandLine) {
    QTemporaryDir dir;
    const auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        return dir.filePath(name);
    };
    const QString song = touch(QStringLiteral("歌 one.mp3"));
    const QString flac = touch(QStringLiteral("two.FLAC"));
    touch(QStringLiteral("notes.txt"));
    touch(QStringLiteral("-dash.mp3"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.mp3"));
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const struct {
        QStringList arguments;
        QString want;
    } cases[] = {
        {{}, QString()},
        {{song}, song},
        {{QStringLiteral("two.FLAC")}, flac}, // relative to where the start happened, made absolute
        {{song, flac}, QString()},            // several songs: none (the window opens one at a time)
        {{QStringLiteral("--help")}, QString()},
        {{QStringLiteral("-dash.mp3")}, QString()}, // an option-looking name stays an option
        {{QStringLiteral("notes.txt")}, QString()}, // not a song's kind
        {{QStringLiteral("folder.mp3")}, QString()},
        {{QStringLiteral("missing.mp3")}, QString()},
        {{QString()}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SongFromArguments(c.arguments), c.want) << c.arguments.join(QLatin1Char(' ')).toStdString();
    QDir::setCurrent(oldCurrent);
}

TEST(SingleInstance, TheOpenCommandCarriesThePathInTheHostsFormWhereItCan) {
    // "/m/歌.mp3": one short string, 歌 being B8 E8 in the system code page.
    const TOpenSongCommand gbk = OpenSongCommand(QStringLiteral(u"/m/歌.mp3"));
    EXPECT_EQ(gbk.Data, QByteArray("\x09/m/\xB8\xE8.mp3"));
    EXPECT_EQ(gbk.DwData, 10u);
    // Letters the code page lacks, and names beyond a short string, go as UTF-8 under the tag.
    const struct {
        QString path;
    } others[] = {{QStringLiteral(u"/m/Gőz 🎵.mp3")},
                  {QStringLiteral("/m/") + QString(260, QLatin1Char('a'))}};
    for (const auto& c : others) {
        const TOpenSongCommand cmd = OpenSongCommand(c.path);
        EXPECT_EQ(cmd.DwData, kOpenSongUtf8);
        EXPECT_EQ(cmd.Data, c.path.toUtf8());
    }
    EXPECT_GT(kOpenSongUtf8, uintptr_t(platform::kMaxCopyDataBytes));
}
