#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/UUserActionsAnalyser.h"
#include "app/UUserActionsAnalysingDefines.h"

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(UsageCounts, OneSongTwoPlaysOneSaveGivesTwelveBytes) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        TUserActionsAnalyser analyser(folder);
        analyser.AddAction(UA_SAVE_LOCAL);
        analyser.AddAction(UA_OPEN_SONG);
        analyser.AddAction(UA_PLAY_PAUSE);
        analyser.AddAction(UA_PLAY_PAUSE);
        ASSERT_TRUE(analyser.SaveToFile(false));
    }
    EXPECT_EQ(ReadAll(folder + "klingmo.dat"),
              QByteArray("\xE9\x03\x01\x00\xEA\x03\x02\x00\xEB\x03\x01\x00", 12));
}

TEST(UsageCounts, ARunWithoutActionsKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TUserActionsAnalyser({folder}).SaveToFile(false);
    EXPECT_FALSE(QFile::exists(folder + "klingmo.dat"));
    QFile old(folder + "klingmo.dat");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old!");
    old.close();
    TUserActionsAnalyser(folder).SaveToFile(false);
    EXPECT_EQ(ReadAll(folder + "klingmo.dat"), QByteArray("old!"));
}

TEST(UsageCounts, KeepsIdsSortedWhateverTheOrderOfUse) {
    TUserActionsAnalyser analyser(QString{});
    const uint16_t order[] = {1008, 1001, 1012, 1004, 1006, 1010, 1002, 1011, 1003, 1007, 1004, 1001};
    for (uint16_t id : order)
        analyser.AddAction(id);
    const QList<TActionCounter> actions = analyser.Actions();
    ASSERT_EQ(actions.size(), 10);
    for (qsizetype i = 1; i < actions.size(); ++i)
        EXPECT_LT(actions[i - 1].ActionId, actions[i].ActionId);
    EXPECT_EQ(actions[0].Count, 2);         // 1001
    EXPECT_EQ(analyser.AddAction(1004), 3); // index of an existing record
    EXPECT_EQ(analyser.AddAction(1005), 4); // inserted between 1004 and 1006
}

TEST(UsageCounts, CountsWrapAtSixteenBits) {
    TUserActionsAnalyser analyser(QString{});
    analyser.AddAction(1002, 65535);
    analyser.AddAction(1002, 1);
    EXPECT_EQ(analyser.Actions().at(0).Count, 0);
}

TEST(UsageCounts, NoFileWritesNothingAndUnwritableFolderFailsCleanly) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TUserActionsAnalyser analyser(folder);
    analyser.AddAction(1001);
    EXPECT_TRUE(analyser.SaveToFile(true));
    EXPECT_FALSE(QFile::exists(folder + "klingmo.dat"));
    TUserActionsAnalyser missing(folder + "no/such/folder/");
    missing.AddAction(1001);
    EXPECT_FALSE(missing.SaveToFile(false));
}
