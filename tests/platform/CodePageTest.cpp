/*
 * Checks the GBK conversions both ways: Chinese and ASCII text survive a round trip, and bytes or
 * characters outside GBK leave the text around them in place.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

TEST(CodePage, ChineseRoundTripsThroughGbk) {
    const QString text = QStringLiteral(u"铃声保存成功！ abc");
    const QByteArray gbk = platform::ToGbk(text);
    // 铃 is C1 E5 in GBK: two bytes per Chinese character, ASCII unchanged.
    EXPECT_EQ(gbk.left(2), QByteArray("\xC1\xE5"));
    EXPECT_TRUE(gbk.endsWith(" abc"));
    EXPECT_EQ(platform::FromGbk(gbk), text);
}

TEST(CodePage, UnmappableAndInvalidBytesDoNotCutTheText) {
    // The literal is split in two so that \xFF does not swallow the b as a further hex digit.
    EXPECT_EQ(platform::FromGbk(QByteArray("a\xFF"
                                           "b")),
              QStringLiteral("a?b"));
    const QByteArray out = platform::ToGbk(QStringLiteral(u"x\U0001F600y"));
    EXPECT_TRUE(out.startsWith('x'));
    EXPECT_TRUE(out.endsWith('y'));
}
