/*
 * Tests that TCmdStream reads stay inside their buffer, and that ParseHostOpenCommand takes the
 * smaller of the declared size and the data.
 */
#include <gtest/gtest.h>

#include "app/ZTCmdStream.h"

TEST(CmdStream, ReadsStayInsideTheBuffer) {
    const uint8_t bytes[] = {3, 'a', 'b', 'c', 9, 'x'};
    TCmdStream s;
    s.SetData(bytes, sizeof bytes);
    EXPECT_EQ(s.ReadShortString(), QByteArray("abc"));
    EXPECT_EQ(s.Position, 4);
    // Claims 9 bytes, 1 is there: empty, and only the length byte is consumed.
    EXPECT_EQ(s.ReadShortString(), QByteArray());
    EXPECT_EQ(s.Position, 5);
    EXPECT_EQ(s.ReadByte(0xEE), 'x');
    // A read past the end returns the given default and leaves Position at 6.
    EXPECT_EQ(s.ReadByte(0xEE), 0xEE);
    EXPECT_EQ(s.Position, 6);
    // A request larger than what is left, or a negative one, fails. A zero-length read succeeds
    // even with a null target.
    EXPECT_FALSE(s.ReadBuffer(nullptr, 1));
    EXPECT_FALSE(s.ReadBuffer(nullptr, -1));
    EXPECT_TRUE(s.ReadBuffer(nullptr, 0));
}

TEST(CmdStream, HostCommandTakesTheDeclaredSizeButNeverMoreThanTheData) {
    // The data holds length-prefixed strings: an empty first string, then two strings of 5 bytes.
    // That makes 13 bytes in all.
    const QByteArray twoSongs = QByteArray("\x00", 1) + "\x05"
                                                        "a.mp3"
                                                        "\x05"
                                                        "b.wav";
    const struct {
        uintptr_t declared;
        QByteArray data;
        QList<QByteArray> want;
    } cases[] = {
        {uintptr_t(twoSongs.size()), twoSongs, {"a.mp3", "b.wav"}}, // empty first string skipped
        {7, twoSongs, {"a.mp3"}},                                   // declared size cuts the second
        {uintptr_t(1) << 40, twoSongs, {"a.mp3", "b.wav"}},         // absurd size: the data's own
        {100,
         QByteArray("\xFF"
                    "abc"),
         {}}, // length beyond the data
        {0,
         QByteArray("\x03"
                    "abc"),
         {}},
        {5, QByteArray(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHostOpenCommand(c.declared, c.data), c.want) << c.declared;
}
