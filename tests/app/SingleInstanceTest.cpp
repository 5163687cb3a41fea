#include <gtest/gtest.h>

#include "tests/support/TestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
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
