// Writing a file beside its target and moving it over the target only when complete.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/NativePath.h"
#include "platform/StagedFile.h"

namespace {

// A missing or unreadable file reads as the text <missing>, so comparisons with written content
// fail visibly.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The names in folder, sorted and joined with spaces, for readable comparisons.
std::string Entries(const QString& folder) {
    // Hidden and system entries are listed too, so leftover dot-prefixed staging files show up in
    // comparisons.
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

} // namespace

TEST(NativePath, NamesThatAreNotUtf8KeepTheirBytes) {
    const QByteArray cases[] = {"plain.mp3",         "\xe9t\xe9.mp3",        "caf\xc3\xa9.mp3",
                                "\xff\xfe/\x80.wav", "\xed\xa0\x80x",        "\xf0\x9f\x8e\xb5.mp3",
                                "\xc0\xaf overlong", "\xf4\x90\x80\x80 big", "cut\xe4\xb8"};
    for (const QByteArray& bytes : cases) {
        const QString text = platform::DecodeNativePath(bytes);
        EXPECT_EQ(platform::EncodeNativePath(text), bytes) << bytes.toHex().constData();
        // HasUndecodableBytes must be true exactly when Qt's own UTF-8 decoding of the same bytes
        // would contain a replacement character.
        EXPECT_EQ(platform::HasUndecodableBytes(text), QString::fromUtf8(bytes).contains(QChar(0xFFFD)))
            << bytes.toHex().constData();
    }
    // Valid UTF-8 decodes as Qt decodes it.
    EXPECT_EQ(platform::DecodeNativePath("\xe9\x93\x83\xe5\xa3\xb0.mp3"), QStringLiteral(u"铃声.mp3"));
    // Each byte that is not valid UTF-8 becomes one character of its own, so three bytes give
    // three characters.
    EXPECT_EQ(platform::DecodeNativePath("\xe9t\xe9").size(), 3);
}

TEST(StagedFile, ReplacesTheTargetOnlyOnCommit) {
    QTemporaryDir dir;
    const QString target = dir.filePath("ring.mp3");
    ASSERT_TRUE(WriteAll(target, "old ring"));
    // An uncommon mode on the target lets the test check that Commit gives the new file the
    // target's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

    platform::StagedFile staged;
    ASSERT_TRUE(staged.Begin(target)) << staged.Reason().toStdString();
    const QString temp = staged.WritePath();
    // The staging file sits in the target's folder, so the final move is a rename within one file
    // system.
    EXPECT_EQ(QFileInfo(temp).dir(), QFileInfo(target).dir());
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith('.'));
    ASSERT_TRUE(WriteAll(temp, "new ring"));
    // Writing the staging file leaves the target as it was until Commit.
    EXPECT_EQ(ReadAll(target), "old ring");
    ASSERT_TRUE(staged.Commit()) << staged.Reason().toStdString();
    EXPECT_EQ(ReadAll(target), "new ring");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(dir.path()), "ring.mp3");

    // Discarded (a failed or cancelled render): the old ring stays and nothing else is left.
    platform::StagedFile failed;
    ASSERT_TRUE(failed.Begin(target));
    ASSERT_TRUE(WriteAll(failed.WritePath(), "half a ri"));
    failed.Discard();
    EXPECT_EQ(ReadAll(target), "new ring");
    EXPECT_EQ(Entries(dir.path()), "ring.mp3");
    {
        // A StagedFile destroyed without Commit removes its staging file, as Discard does.
        platform::StagedFile dropped; // never committed
        ASSERT_TRUE(dropped.Begin(dir.filePath("fresh.wav")));
    }
    EXPECT_EQ(Entries(dir.path()), "ring.mp3");
}

TEST(StagedFile, RefusesWhatIsNotARegularFileAndTouchesNothing) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("gone.wav"), dir.filePath("dangling.wav")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    const struct {
        QString target;
        const char* reason;
    } cases[] = {
        {QStringLiteral("/dev/null"), "not a regular file"},
        {fifo, "not a regular file"},
        {dir.filePath("dangling.wav"), "a link that leads nowhere"},
        {dir.filePath("folder.wav"), "is a folder"},
        {dir.filePath("no/such/ring.wav"), "no such folder"},
        {dir.filePath("folder.wav/"), "no file name"},
    };
    // The listing taken beforehand shows that refused targets leave nothing behind.
    const std::string before = Entries(dir.path());
    for (const auto& c : cases) {
        platform::StagedFile staged;
        EXPECT_FALSE(staged.Begin(c.target)) << c.target.toStdString();
        // Each refusal's Reason is compared as exact text.
        EXPECT_EQ(staged.Reason().toStdString(), c.reason) << c.target.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // /dev/null is still a character device and the fifo still a fifo, so the refused Begin
    // replaced neither.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(dir.path()), before);
}

TEST(StagedFile, ALinkKeepsPointingAtTheReplacedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("rings"));
    const QString real = dir.filePath("rings/real.wav");
    ASSERT_TRUE(WriteAll(real, "old"));
    ASSERT_TRUE(QFile::link(real, dir.filePath("link.wav")));
    platform::StagedFile staged;
    ASSERT_TRUE(staged.Begin(dir.filePath("link.wav")));
    // Staging follows the link into the real file's folder, so Commit replaces the real file and
    // the link itself survives.
    EXPECT_EQ(QFileInfo(staged.WritePath()).absolutePath(), dir.filePath("rings"));
    ASSERT_TRUE(WriteAll(staged.WritePath(), "new"));
    ASSERT_TRUE(staged.Commit());
    EXPECT_TRUE(QFileInfo(dir.filePath("link.wav")).isSymLink());
    EXPECT_EQ(ReadAll(real), "new");
}

TEST(StagedFile, FoldersAndNamesThatAreNotUtf8) {
    QTemporaryDir dir;
    // The folder and file names are raw bytes that are not valid UTF-8. DecodeNativePath turns
    // them into a QString that must lead back to exactly those bytes.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\xff\xfe";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray target = folder + "/ring\xe9.wav";
    platform::StagedFile staged;
    ASSERT_TRUE(staged.Begin(platform::DecodeNativePath(target))) << staged.Reason().toStdString();
    ASSERT_TRUE(WriteAll(staged.WritePath(), "ring"));
    ASSERT_TRUE(staged.Commit());
    struct stat st {};
    // stat with the original bytes proves the file was created under exactly that name.
    EXPECT_EQ(::stat(target.constData(), &st), 0);
    EXPECT_EQ(st.st_size, 4);
    // QTemporaryDir cannot remove names it cannot decode.
    EXPECT_EQ(::unlink(target.constData()), 0);
    EXPECT_EQ(::rmdir(folder.constData()), 0);
}

TEST(StagedFile, StaleFilesOfKilledRunsAreRemovedByTheNextRun) {
    QTemporaryDir dir;
    const QString target = dir.filePath("ring.wav");
    // A child that starts a file and is killed before it can clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::StagedFile staged;
        if (!staged.Begin(target)) ::_exit(1);
        ::raise(SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QDir folder(dir.path());
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    // The one file left has a fixed dot-prefix, followed by the dead child's pid and a dash.
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".vorntone-%1-").arg(child)));

    // Files that are not ours stay.
    ASSERT_TRUE(WriteAll(dir.filePath(".vorntone-notes.part"), "x"));
    ASSERT_TRUE(WriteAll(dir.filePath("keep.part"), "x"));
    // The next run in that folder clears the stale file; its own file stays while it runs.
    platform::StagedFile live;
    // Begin clears staging files left by a process that no longer runs, so only the live file and
    // the two foreign files remain.
    ASSERT_TRUE(live.Begin(dir.filePath("other.wav")));
    const QString liveName = QFileInfo(live.WritePath()).fileName();
    EXPECT_EQ(Entries(dir.path()),
              QStringLiteral("%1 .vorntone-notes.part keep.part").arg(liveName).toStdString());
    // Nothing stale is left to remove: the live run's own file is kept and the count returned is
    // 0.
    EXPECT_EQ(platform::RemoveStaleStagedFiles(dir.path()), 0);
    EXPECT_TRUE(QFileInfo::exists(live.WritePath()));
}
