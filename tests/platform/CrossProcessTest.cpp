/*
 * Tests the shared memory blocks and window channels across processes, using the vt_channel_peer
 * helper as the other side and keeping this process's event loop turning so that our endpoints can
 * answer while it runs. The first tests cover data and messages going both ways, and handles that
 * are gone or malformed input that gets refused. The rest run plain Python under user and group id
 * 65534 through setpriv to check that another user's connection, listener or shared memory file
 * under our names is refused. Those tests skip when the process is not root.
 */
#include <gtest/gtest.h>

#include "tests/support/TestApp.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QUuid>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "platform/SharedBlock.h"
#include "platform/WindowChannel.h"

namespace {
void EnsureApp() {
    vt_test::CoreApp();
}

// VT_TEST_BIN_DIR comes from the build, so the helper is looked up next to the test binaries.
const QString kPeer = QStringLiteral(VT_TEST_BIN_DIR "/vt_channel_peer");

// Runs the peer while this process keeps its event loop turning, so our endpoint can answer.
int RunPeer(const QStringList& args, QByteArray* out = nullptr) {
    // A blocking waitForFinished would stall the event loop, and a copydata peer waiting for our
    // endpoint to take the data would then never be answered. The loop instead handles events in
    // 10 ms slices and waits 5 ms on the peer each turn, for at most 20 s. A crash or kill gives
    // -1.
    QProcess p;
    p.start(kPeer, args);
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        p.waitForFinished(5);
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString UniqueName() {
    // The random 128-bit id, written without braces, keeps parallel runs and earlier leftovers
    // from sharing a name.
    return QStringLiteral("Local\\VtTest") + QUuid::createUuid().toString(QUuid::Id128);
}

// The wait's result is ignored; the assertions that follow report what actually arrived.
void Pump(const std::function<bool()>& until) {
    vt_test::WaitUntil(until, 5000);
}
} // namespace

TEST(SharedBlock, OtherProcessSeesWhatWeWrite) {
    EnsureApp();
    const QString name = UniqueName();
    platform::TSharedBlock block;
    ASSERT_TRUE(block.Create(name, 8));
    // The peer prints these 8 bytes as lowercase hex followed by a newline, which trimmed()
    // removes.
    std::memcpy(block.Data(), "\x01\x02\x03\x04\xAA\xBB\xCC\xDD", 8);
    QByteArray out;
    ASSERT_EQ(RunPeer({"read-block", name, "8"}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("01020304aabbccdd"));
    block.Close();
    // The creator's close removes the name.
    EXPECT_NE(RunPeer({"read-block", name, "8"}), 0);
}

TEST(SharedBlock, WeSeeWhatAnotherProcessWrites) {
    EnsureApp();
    const QString name = UniqueName();
    QProcess writer;
    // The peer prints ready only after it has written the bytes, so the waitForReadyRead below
    // means the block is filled. The peer holds the block until its stdin closes.
    writer.start(kPeer, {"write-block", name, "4", "78563412"});
    ASSERT_TRUE(writer.waitForReadyRead(10000));
    platform::TSharedBlock block;
    ASSERT_TRUE(block.Open(name, 4));
    uint32_t v = 0;
    // The bytes 78 56 34 12, read as a uint32 on a little-endian host, give 0x12345678.
    std::memcpy(&v, block.Data(), 4);
    EXPECT_EQ(v, 0x12345678u);
    // A block smaller than asked for is refused.
    platform::TSharedBlock tooSmall;
    EXPECT_FALSE(tooSmall.Open(name, 4096));
    // Closing stdin lets the writer reach the end of its getline and exit.
    writer.closeWriteChannel();
    writer.waitForFinished(10000);
}

TEST(WindowChannel, MessagesAndCopyDataCrossProcesses) {
    EnsureApp();
    platform::TWindowEndpoint endpoint;
    ASSERT_NE(endpoint.Handle(), 0u);
    QList<std::tuple<uint32_t, uintptr_t, intptr_t>> messages;
    QList<std::pair<uintptr_t, QByteArray>> copies;
    endpoint.OnMessage = [&](uint32_t m, uintptr_t w, intptr_t l) { messages.append({m, w, l}); };
    endpoint.OnCopyData = [&](uintptr_t d, const QByteArray& b) { copies.append({d, b}); };
    const QString h = QString::number(endpoint.Handle());

    EXPECT_EQ(RunPeer({"is-window", h}), 0);
    // The lparam of -3 checks that a signed value keeps its sign across the processes.
    EXPECT_EQ(RunPeer({"post", h, QString::number(0xB801), "7", "-3"}), 0);
    EXPECT_EQ(RunPeer({"copydata", h, "2", QStringLiteral(u"歌曲 a.mp3")}), 0);
    // Posts and copy-data are delivered through the event loop, so the test waits until both have
    // come in.
    Pump([&] { return messages.size() == 1 && copies.size() == 1; });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], std::make_tuple(0xB801u, uintptr_t(7), intptr_t(-3)));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].first, 2u);
    EXPECT_EQ(copies[0].second, QStringLiteral(u"歌曲 a.mp3").toUtf8());
}

TEST(WindowChannel, AGoneWindowIsNotAWindow) {
    EnsureApp();
    platform::WindowHandle handle = 0;
    {
        platform::TWindowEndpoint endpoint;
        // The endpoint is destroyed at the end of this scope, so the handle that is kept names
        // nothing.
        handle = endpoint.Handle();
        ASSERT_NE(handle, 0u);
    }
    EXPECT_NE(RunPeer({"is-window", QString::number(handle)}), 0);
    EXPECT_NE(RunPeer({"post", QString::number(handle), "49153", "0", "0"}), 0);
    EXPECT_FALSE(platform::IsWindow(0));
}

TEST(WindowChannel, GarbageAndAbsurdLengthsAreDroppedAndTheWindowStaysUsable) {
    EnsureApp();
    platform::TWindowEndpoint endpoint;
    int copies = 0;
    endpoint.OnCopyData = [&](uintptr_t, const QByteArray&) { ++copies; };
    const auto sendRaw = [&](const QByteArray& bytes) {
        QLocalSocket s;
        s.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        // Connects straight to the endpoint's abstract socket name, bypassing the channel API, so
        // that any bytes can be sent. The 300 ms of events that follow give the endpoint time to
        // read and drop them.
        s.connectToServer(QStringLiteral("vorntone-window-%1-%2").arg(getuid()).arg(endpoint.Handle()));
        ASSERT_TRUE(s.waitForConnected(2000));
        s.write(bytes);
        s.waitForBytesWritten(2000);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    sendRaw(QByteArray(64, '\xAB'));
    // A copy-data header claiming 4 GB.
    QByteArray header =
        QByteArray::fromHex("5654574d02000000000000000000000000000000000000000000000000ffffffff");
    sendRaw(header);
    // Neither the garbage nor the oversized header may reach OnCopyData.
    EXPECT_EQ(copies, 0);
    // A proper copy-data after both shows that the endpoint still accepts traffic.
    EXPECT_EQ(RunPeer({"copydata", QString::number(endpoint.Handle()), "1", "ok"}), 0);
    Pump([&] { return copies == 1; });
    EXPECT_EQ(copies, 1);
}

// ---- another user on the same machine -------------------------------------------------------
// Abstract socket names and shared memory names are open to every user. These run a second user
// (nobody) with plain Python, which knows nothing of our code; they need root to switch users.

namespace {
constexpr char kOtherUser[] = "65534";

// Python as another user; its standard output is returned once it ends.
QProcess* StartAsOtherUser(const QString& script) {
    // The caller owns the returned process. setpriv sets the real and effective user and group ids
    // and clears the supplementary groups before python3 runs the script.
    auto* p = new QProcess;
    p->start(QStringLiteral("setpriv"),
             {QStringLiteral("--reuid=%1").arg(kOtherUser), QStringLiteral("--regid=%1").arg(kOtherUser),
              QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
              script});
    return p;
}

bool CanActAsOtherUser() {
    // A trial run of true under the other uid shows that setpriv works here. Without this check
    // the tests skip.
    return geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/python3")) &&
           QProcess::execute(QStringLiteral("setpriv"),
                             {QStringLiteral("--reuid=65534"), QStringLiteral("true")}) == 0;
}
} // namespace

TEST(WindowChannel, AnotherUsersConnectionIsRefused) {
    EnsureApp();
    if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3";
    platform::TWindowEndpoint endpoint;
    ASSERT_NE(endpoint.Handle(), 0u);
    int messages = 0;
    endpoint.OnMessage = [&](uint32_t, uintptr_t, intptr_t) { ++messages; };
    // A well-formed post frame under our name, from nobody.
    const QString script =
        QStringLiteral("import socket, struct, time\n"
                       "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                       "s.connect(b'\\0vorntone-window-%1-%2')\n"
                       "s.sendall(struct.pack('<IIIQqI', 0x4D575456, 1, 0xB801, 7, -3, 0))\n"
                       "time.sleep(0.5)\n"
                       "print('sent', flush=True)\n")
            .arg(getuid())
            .arg(endpoint.Handle());
    std::unique_ptr<QProcess> other(StartAsOtherUser(script));
    Pump([&] { return other->state() == QProcess::NotRunning; });
    // Seeing sent means the script connected and wrote without error, so a zero count below shows
    // the endpoint dropped the frame rather than never receiving it.
    EXPECT_EQ(other->readAllStandardOutput().trimmed(), QByteArray("sent"))
        << other->readAllStandardError().data();
    vt_test::Pump(200);
    EXPECT_EQ(messages, 0);
    // Our own user still gets through.
    EXPECT_EQ(RunPeer({"post", QString::number(endpoint.Handle()), QString::number(0xB801), "1", "2"}), 0);
    Pump([&] { return messages == 1; });
    EXPECT_EQ(messages, 1);
}

TEST(WindowChannel, AnotherUsersListenerUnderOurNameIsNoWindow) {
    EnsureApp();
    if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3";
    // The high half is all ones and the low half comes from our pid, so concurrent test processes
    // pick different names.
    const platform::WindowHandle handle = 0xFFFF0000u | (static_cast<uint32_t>(getpid()) & 0xFFFF);
    // Counts what each connection sends it, until told to stop.
    const QString script = QStringLiteral("import socket, sys, select\n"
                                          "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                                          "s.bind(b'\\0vorntone-window-%1-%2')\n"
                                          "s.listen(8)\n"
                                          "print('ready', flush=True)\n"
                                          "while True:\n"
                                          "    r, _, _ = select.select([s, sys.stdin], [], [], 10)\n"
                                          "    if not r or sys.stdin in r: break\n"
                                          "    c, _ = s.accept()\n"
                                          "    c.settimeout(1)\n"
                                          "    n = 0\n"
                                          "    try:\n"
                                          "        while True:\n"
                                          "            d = c.recv(4096)\n"
                                          "            if not d: break\n"
                                          "            n += len(d)\n"
                                          "    except Exception: pass\n"
                                          "    print('connection', n, flush=True)\n")
                               .arg(getuid())
                               .arg(handle);
    std::unique_ptr<QProcess> other(StartAsOtherUser(script));
    QByteArray seen;
    const auto lines = [&] { return seen.split('\n'); };
    // Output is added to seen across polls because readAllStandardOutput returns only what is new.
    ASSERT_TRUE(vt_test::WaitUntil(
        [&] {
            seen += other->readAllStandardOutput();
            return seen.contains("ready\n");
        },
        10000))
        << other->readAllStandardError().data();
    // IsWindow, PostMessageTo and SendCopyData must each reject a listener owned by another user.
    EXPECT_FALSE(platform::IsWindow(handle));
    EXPECT_FALSE(platform::PostMessageTo(handle, 0xB801, 0, 0));
    EXPECT_FALSE(platform::SendCopyData(handle, 1, QByteArray("/home/me/song.mp3")));
    // Each attempt connected, found a stranger and left without a byte.
    vt_test::WaitUntil(
        [&] {
            seen += other->readAllStandardOutput();
            return seen.count("connection") >= 3;
        },
        10000);
    // Three connections, each with 0 bytes. The last empty entry comes from the trailing newline
    // in the split.
    EXPECT_EQ(lines(), QByteArrayList({"ready", "connection 0", "connection 0", "connection 0", ""}));
    // Writing to stdin and closing it makes the select loop break.
    other->write("stop\n");
    other->closeWriteChannel();
    other->waitForFinished(5000);
}

TEST(SharedBlock, ABlockAnotherUserMadeUnderOurNameIsRefused) {
    EnsureApp();
    if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3";
    const QString name = UniqueName();
    // The block's POSIX name, placed under /dev/shm, is the file that the other user creates.
    const QString file =
        QStringLiteral("/dev/shm") + QString::fromStdString(platform::TSharedBlock::PosixName(name));
    // The file is made 4096 bytes and writable by everyone, so neither its size nor its mode is
    // what gets it refused.
    const QString script = QStringLiteral("import os\n"
                                          "f = open('%1', 'wb')\n"
                                          "f.write(bytes(4096))\n"
                                          "f.close()\n"
                                          "os.chmod('%1', 0o666)\n")
                               .arg(file);
    std::unique_ptr<QProcess> other(StartAsOtherUser(script));
    ASSERT_TRUE(other->waitForFinished(10000));
    ASSERT_EQ(other->exitCode(), 0) << other->readAllStandardError().data();
    ASSERT_TRUE(QFileInfo::exists(file));
    platform::TSharedBlock block;
    EXPECT_FALSE(block.Open(name, 4));
    EXPECT_FALSE(block.Create(name, 4));
    EXPECT_FALSE(block.IsOpen());
    // Refusing it did not remove it either: that is its owner's business.
    EXPECT_TRUE(QFileInfo::exists(file));
    // The test removes the stranger's file itself as root once the checks are done.
    QFile::remove(file);
}
