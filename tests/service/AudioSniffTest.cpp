// Ring files are told apart by their bytes; ffmpeg makes the references.
#include "service/AudioSniff.h"
#include "tests/service/ServiceTestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// file is the name the reference is written under, and args are extra ffmpeg options such as the
// codec and bit rate.
struct SniffCase {
    const char* name;
    const char* file;
    QStringList args;
    RingKind expected;
};

// Accepted kinds are MP3, 16-bit and 8-bit WAVE, Ogg Vorbis and Opus, and AAC in MP4; float WAVE,
// layer II, FLAC in either container, MP3 in MP4 and bare ADTS must all give None.
TEST(AudioSniff, TellsRingsByContent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SniffCase cases[] = {
        {"MP3 from LAME", "a.mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}, RingKind::Mp3},
        {"MP3 with an ID3v2 tag",
         "b.mp3",
         {"-c:a", "libmp3lame", "-id3v2_version", "3", "-metadata", "title=晴天"},
         RingKind::Mp3},
        {"MPEG-2 MP3 at 16 kHz",
         "c.mp3",
         {"-ar", "16000", "-c:a", "libmp3lame", "-b:a", "32k"},
         RingKind::Mp3},
        {"16-bit WAVE", "d.wav", {"-c:a", "pcm_s16le"}, RingKind::Wave},
        {"8-bit WAVE", "e.wav", {"-c:a", "pcm_u8"}, RingKind::Wave},
        {"float WAVE", "f.wav", {"-c:a", "pcm_f32le"}, RingKind::None},
        {"MP2 (layer II)", "g.mp2", {"-c:a", "mp2"}, RingKind::None},
        {"FLAC", "h.flac", {"-c:a", "flac"}, RingKind::None},
        {"Ogg Vorbis", "i.ogg", {"-c:a", "libvorbis"}, RingKind::Ogg},
        {"Ogg Opus", "j.opus", {"-c:a", "libopus", "-b:a", "32k"}, RingKind::Ogg},
        {"FLAC in Ogg", "k.oga", {"-c:a", "flac"}, RingKind::None},
        {"iPhone ring (AAC, ipod muxer)",
         "l.m4r",
         {"-c:a", "aac", "-b:a", "96k", "-f", "ipod"},
         RingKind::M4r},
        {"AAC in MP4", "m.m4a", {"-c:a", "aac", "-b:a", "64k"}, RingKind::M4r},
        {"AAC in MP4 with the index first",
         "n.m4a",
         {"-c:a", "aac", "-movflags", "+faststart"},
         RingKind::M4r},
        {"MP3 in MP4", "o.mp4", {"-c:a", "libmp3lame"}, RingKind::None},
        {"ADTS AAC without a container", "p.aac", {"-c:a", "aac"}, RingKind::None},
    };
    for (const SniffCase& c : cases) {
        const QByteArray bytes = vt_test::MakeAudio(dir.path(), QString::fromLatin1(c.file), 1.0, c.args);
        // An empty result means ffmpeg did not produce the file; stopping here keeps a missing
        // encoder from passing as None.
        ASSERT_FALSE(bytes.isEmpty()) << c.name;
        EXPECT_EQ(SniffRingKind(bytes), c.expected) << c.name;
    }
}

TEST(AudioSniff, RefusesWhatOnlyLooksLikeAudio) {
    QTemporaryDir dir;
    const QByteArray mp3 = vt_test::MakeAudio(dir.path(), QStringLiteral("a.mp3"), 1.0,
                                              {"-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0"});
    const QByteArray wav =
        vt_test::MakeAudio(dir.path(), QStringLiteral("a.wav"), 1.0, {"-c:a", "pcm_s16le"});
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_FALSE(wav.isEmpty());
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello, this is not a ring\n")},
        {"a lone frame sync", QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(20, 'x')},
        {"MP3 cut inside its first frame", mp3.left(100)},
        {"ID3 tag followed by text",
         QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray("plain text")},
        {"WAVE header without data", wav.left(36)},
        {"WAVE whose data chunk runs past the end", wav.left(wav.size() / 2)},
        {"RIFF AVI", QByteArray("RIFF\x04\x00\x00\x00"
                                "AVI ",
                                12)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SniffRingKind(c.bytes), RingKind::None) << c.name;
}

TEST(AudioSniff, RefusesDamagedM4rAndOgg) {
    QTemporaryDir dir;
    const QByteArray m4r = vt_test::MakeAudio(dir.path(), QStringLiteral("a.m4r"), 1.0,
                                              {"-c:a", "aac", "-b:a", "64k", "-f", "ipod"});
    const QByteArray ogg =
        vt_test::MakeAudio(dir.path(), QStringLiteral("a.ogg"), 1.0, {"-c:a", "libvorbis"});
    // The intact references must be accepted first, so each None below comes from the damage
    // alone.
    ASSERT_EQ(SniffRingKind(m4r), RingKind::M4r);
    ASSERT_EQ(SniffRingKind(ogg), RingKind::Ogg);
    // A film with sound: an MPEG-4 file, but not a ring.
    const QString film = dir.filePath(QStringLiteral("film.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:duration=1", "-f",
                  "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", film});
    // Allows ffmpeg up to 60 s to write the film.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    QFile filmFile(film);
    ASSERT_TRUE(filmFile.open(QIODevice::ReadOnly));
    QByteArray flipped = ogg;
    // XOR with 0x10 flips a single bit of the middle byte.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"M4R cut short", m4r.left(m4r.size() - 100)},
        {"M4R with bytes after its last box", m4r + QByteArray("trailing")},
        {"MP4 film with a picture track", filmFile.readAll()},
        {"Ogg cut short", ogg.left(ogg.size() - 10)},
        {"Ogg without its last page", ogg.left(ogg.lastIndexOf("OggS"))},
        {"Ogg with one bit flipped", flipped},
        {"Ogg with bytes after its last page", ogg + QByteArray("OggS")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SniffRingKind(c.bytes), RingKind::None) << c.name;
    // The kinds map to MIME types and come back from file extensions; an unknown extension such as
    // "exe" gives None.
    EXPECT_STREQ(RingKindMimeType(RingKind::M4r), "audio/mp4");
    EXPECT_STREQ(RingKindMimeType(RingKind::Ogg), "audio/ogg");
    EXPECT_EQ(RingKindFromExtension(QStringLiteral("m4r")), RingKind::M4r);
    EXPECT_EQ(RingKindFromExtension(QStringLiteral("ogg")), RingKind::Ogg);
    EXPECT_EQ(RingKindFromExtension(QStringLiteral("exe")), RingKind::None);
}

} // namespace
