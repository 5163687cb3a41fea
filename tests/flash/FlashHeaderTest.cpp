/*
 * Builds Flash movie bytes by hand: FWS files carry the body plain, and CWS files carry it
 * zlib-compressed. The bytes go through ReadFlashMovieInfo and UncompressedFlashMovie via a
 * QBuffer. The tests check the parsed header fields, that damaged or oversized input is refused,
 * and that compressed input is read only up to a limit. A last test covers the Flash control when
 * no player is present.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QMouseEvent>
#include <zlib.h>

#include "controls/uFlashInfo.h"
#include "controls/uQelFlash.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

namespace {

// Bits most significant first, as the movie header packs its rectangle.
struct BitWriter {
    QByteArray bytes;
    int used = 0;
    // Appends bits from the most significant of count bits down. A fresh zero byte starts at each
    // byte boundary, and a set bit is ORed in at 0x80 >> (used % 8). For example, Put(15, 5)
    // writes 01111, which fills the first byte as 0x78.
    void Put(quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.append('\0');
            if ((value >> i) & 1)
                bytes[bytes.size() - 1] = static_cast<char>(bytes.back() | (0x80 >> (used % 8)));
            ++used;
        }
    }
};

// Little-endian: Le32(12) gives the bytes 0C 00 00 00.
QByteArray Le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// The body after the 8 fixed bytes: rectangle, rate (8.8), frame count, then some tag bytes.
QByteArray Body(int nbits, quint32 xmax, quint32 ymax, quint8 rateInt, quint8 rateFrac, quint16 frames,
                int tail = 40) {
    BitWriter w;
    // The rectangle is a 5-bit field width followed by xmin, xmax, ymin and ymax. With 15-bit
    // fields that is 5 + 60 = 65 bits, padded out to 9 bytes.
    w.Put(static_cast<quint32>(nbits), 5);
    for (quint32 v : {0u, xmax, 0u, ymax})
        w.Put(v, nbits);
    QByteArray b = w.bytes;
    // The rate is stored fraction byte first, so 24 and 0x80 read back as 0x1880, which is 24.5
    // frames a second. The frame count is little-endian too.
    b.append(static_cast<char>(rateFrac)).append(static_cast<char>(rateInt));
    b.append(static_cast<char>(frames & 0xFF)).append(static_cast<char>(frames >> 8));
    b.append(QByteArray(tail, '\x3F'));
    return b;
}

QByteArray Fws(const QByteArray& body, quint8 version = 10) {
    // The length field counts the whole uncompressed file: 8 header bytes plus the body.
    return QByteArray("FWS") + static_cast<char>(version) + Le32(8 + body.size()) + body;
}

QByteArray Cws(const QByteArray& body, quint8 version = 10) {
    uLongf size = compressBound(body.size());
    QByteArray z(static_cast<qsizetype>(size), '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(body.constData()),
             body.size());
    z.resize(static_cast<qsizetype>(size));
    // The stated length is the uncompressed size, 8 + body size, even though what follows is the
    // smaller zlib stream.
    return QByteArray("CWS") + static_cast<char>(version) + Le32(8 + body.size()) + z;
}

TFlashMovieInfo Read(const QByteArray& bytes, qint64* consumed = nullptr) {
    // QBuffer needs a non-const array, so the reader works on a copy. consumed reports how far the
    // reader advanced through the input.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TFlashMovieInfo info = ReadFlashMovieInfo(buffer);
    if (consumed) *consumed = buffer.pos();
    return info;
}

QByteArray Uncompressed(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return UncompressedFlashMovie(buffer);
}

} // namespace

// 550 x 400 pixels = 11000 x 8000 twips in 15-bit fields; 24.5 frames a second; 120 frames.
TEST(FlashHeader, UncompressedAndCompressedMoviesGiveTheSameHeader) {
    const QByteArray body = Body(15, 11000, 8000, 24, 0x80, 120);
    for (const QByteArray& movie : {Fws(body), Cws(body)}) {
        const TFlashMovieInfo info = Read(movie);
        ASSERT_TRUE(info.Valid) << movie.left(3).constData();
        EXPECT_EQ(info.Version, 10);
        EXPECT_EQ(info.FileLength, static_cast<quint32>(8 + body.size()));
        EXPECT_EQ(info.Xmin, 0u);
        EXPECT_EQ(info.Xmax, 11000u);
        EXPECT_EQ(info.Ymax, 8000u);
        EXPECT_EQ(info.FrameRate, 0x1880);
        EXPECT_DOUBLE_EQ(info.FramesPerSecond(), 24.5);
        EXPECT_EQ(info.FrameCount, 120);
    }
    // Inflating a CWS movie must reproduce the FWS bytes exactly, and an FWS movie passes through
    // unchanged.
    EXPECT_EQ(Uncompressed(Cws(body)), Fws(body));
    EXPECT_EQ(Uncompressed(Fws(body)), Fws(body));
}

TEST(FlashHeader, HostileAndShortHeadersAreRefused) {
    // 31-bit fields allow xmax up to 0x7FFFFFFF. The rectangle then takes 5 + 124 = 129 bits, or
    // 17 bytes.
    const QByteArray body = Body(31, 0x7FFFFFFF, 0x40000000, 12, 0, 1);
    ASSERT_TRUE(Read(Fws(body)).Valid);
    EXPECT_EQ(Read(Fws(body)).Xmax, 0x7FFFFFFFu);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray lying = Fws(body);
    lying.replace(4, 4, Le32(12)); // only 4 body bytes claimed: the rectangle does not fit
    // The body here is 17 + 4 = 21 bytes, so cutting the file to 23 bytes leaves only 15 body
    // bytes, short of the rectangle.
    QByteArray truncated = Fws(Body(31, 1, 1, 1, 0, 1, 0)).left(23);
    const Row rows[] = {
        {"22 bytes", Fws(body).left(22)},
        {"truncated", truncated},
        {"lying length", lying},
        {"old compressed", Cws(body, 5)},
        {"unknown signature", QByteArray("ZWS") + Fws(body).mid(3)},
        {"not zlib", QByteArray("CWS\x0A") + Le32(1000) + QByteArray(100, '\x55')},
    };
    for (const Row& r : rows)
        EXPECT_FALSE(Read(r.bytes).Valid) << r.name;
    // UncompressedFlashMovie returns an empty array on refusal. It does so for a length beyond the
    // file, for a stream that inflates past its stated length, and for a stated length near 4 GB.
    QByteArray longClaim = Fws(body);
    longClaim.replace(4, 4, Le32(5000)); // claims more than the file holds
    EXPECT_TRUE(Uncompressed(longClaim).isEmpty());
    QByteArray longer = Cws(body);
    longer.replace(4, 4, Le32(8 + body.size() - 10)); // inflates past its stated length
    EXPECT_TRUE(Uncompressed(longer).isEmpty());
    QByteArray huge = Cws(body);
    huge.replace(4, 4, Le32(0xFFFFFFF0));
    EXPECT_TRUE(Uncompressed(huge).isEmpty());
}

TEST(FlashHeader, CompressedStreamsAreReadOnlyAsFarAsTheHeaderNeeds) {
    // A bomb: 32 MB of zeros squeezed into a few tens of kilobytes.
    QByteArray zeros(32 * 1024 * 1024, '\0');
    QByteArray bomb = Cws(zeros);
    qint64 consumed = 0;
    const TFlashMovieInfo info = Read(bomb, &consumed);
    EXPECT_TRUE(info.Valid) << "zeros are a header of an empty frame";
    // Of the 32 MB bomb, at most 4096 compressed bytes after the 8-byte header are read.
    EXPECT_LT(consumed, 8 + 4096 + 1);
    // Empty stored blocks give no output however much of them there is: the reader stops at its limit.
    QByteArray stall = QByteArray("CWS\x0A") + Le32(1000) + QByteArray("\x78\x01");
    for (int i = 0; i < 40000; ++i)
        stall.append(QByteArray("\x00\x00\x00\xFF\xFF", 5));
    EXPECT_FALSE(Read(stall, &consumed).Valid);
    EXPECT_LE(consumed, 8 + kSwfHeaderInputLimit);
}

// With no player, LoadMovie and LoadMovieFromStream return false for a valid movie, and MovieInfo
// stays invalid. The control starts at 10x10.
TEST(FlashControl, WithoutAPlayerNothingLoadsAndClicksPassThrough) {
    auto win = Window("frmFlash", QSize(100, 100));
    int clicks = 0;
    struct Behind : QWidget {
        int* clicks;
        Behind(QWidget* p, int* c) : QWidget(p), clicks(c) {}
        void mousePressEvent(QMouseEvent*) override { ++*clicks; }
    };
    auto* behind = new Behind(win.get(), &clicks);
    behind->setGeometry(0, 0, 100, 100);
    auto* flash = new TQelFlashControl(win.get());
    EXPECT_EQ(flash->geometry(), QRect(0, 0, 10, 10));
    flash->setGeometry(20, 20, 32, 32);
    EXPECT_FALSE(flash->HasPlayer());
    EXPECT_FALSE(flash->LoadMovie(QStringLiteral("LOADING"), QStringLiteral("SWF")));
    QByteArray movie = Fws(Body(15, 640, 480, 12, 0, 1));
    QBuffer buffer(&movie);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(flash->LoadMovieFromStream(buffer));
    EXPECT_FALSE(flash->MovieInfo().Valid);
    Show(win.get());
    // (36, 36) lies inside the control at 20..52, yet the press reaches the widget behind it.
    // After SetAllowMouseEvents(true), the control keeps the press and the count stays at 1.
    ClickAt(win.get(), QPoint(36, 36));
    EXPECT_EQ(clicks, 1);
    flash->SetAllowMouseEvents(true);
    ClickAt(win.get(), QPoint(36, 36));
    EXPECT_EQ(clicks, 1);
}
