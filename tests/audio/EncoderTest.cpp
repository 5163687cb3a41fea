// The WAVE writer and the MP3 encoder on PCM fed from memory, the encoder's own thread, and the
// loading of LAME.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "audio/uDecoderEx.h"
#include "audio/uLameExport.h"
#include "audio/uMP3Encoder.h"
#include "audio/uWAVEncoder.h"
#include "audio/uWorkBehind.h"
#include "tests/audio/AudioTestSupport.h"

using namespace vt_audio_test;

namespace {

// The bit rate is set to -1 and every other field is value-initialised.
TStreamFormat Format(int bits, int channels, int rate = 44100) {
    TStreamFormat f{};
    f.BitsPerSample = bits;
    f.Channels = channels;
    f.SampleRate = rate;
    f.BitRate = -1;
    return f;
}

// A decoder object without a library behind it: the format is set by hand and the PCM comes
// through the encoder's Reader.
struct TFedSource {
    // Holds only the format; the encoder reads it from here and gets its samples through Reader.
    TDecoderEx decoder;
    // The PCM bytes handed out by Reader, in order.
    std::vector<uint8_t> pcm;
    // Byte offset of the next read into pcm.
    size_t position = 0;

    TFedSource(const TStreamFormat& format, std::vector<uint8_t> bytes) : pcm(std::move(bytes)) {
        decoder.Format = format;
    }
    // The lambda captures this, so the source must stay in place and outlive every read; once the
    // bytes run out each call returns -1.
    TPcmReader Reader() {
        return [this](void* buffer, int count) {
            if (position >= pcm.size()) return -1;
            // A read returns at most what is left, so the final read may be shorter than asked.
            const int n = static_cast<int>(std::min<size_t>(count, pcm.size() - position));
            std::memcpy(buffer, pcm.data() + position, n);
            position += n;
            return n;
        };
    }
};

// Packs 16-bit samples into bytes in host byte order.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing file fails the size checks.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// U32 and U16 read the header field at the given byte offset in host byte order.
uint32_t U32(const QByteArray& b, int at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

uint16_t U16(const QByteArray& b, int at) {
    uint16_t v;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// Runs an encoder over the whole fed section.
void EncodeAll(TEncoderModule& encoder) {
    int bytes = 0;
    int guard = 0;
    // The guard caps the loop at 100000 steps so an encoder that never reports its end fails the
    // test.
    while (encoder.Encode(false, bytes))
        ASSERT_LT(++guard, 100000) << "the encoder never ends";
    // Close runs after the last step so the file gets finished.
    encoder.Close();
}

} // namespace

struct WaveHeaderCase {
    // Channels of the fed source.
    int sourceChannels;
    // Channels asked of the encoder in Open.
    int asked;
    // Channels the header must report.
    uint16_t channelsWritten;
    // Expected file size: the 44-byte header plus one second of 16-bit PCM in the written
    // channels.
    qint64 fileSize;
};

class WaveHeader : public ::testing::TestWithParam<WaveHeaderCase> {};

TEST_P(WaveHeader, SizesFollowTheChannelsWritten) {
    const WaveHeaderCase c = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath("ring.wav");
    // 44100 frames at 44100 Hz is one second of PCM.
    const int frames = 44100;
    TFedSource source(Format(16, c.sourceChannels),
                      Bytes16(NoiseSamples(static_cast<size_t>(frames) * c.sourceChannels)));
    TWAVEncoder wav;
    wav.Reader = source.Reader();
    // The length passed to Open is that second in the source's channels.
    ASSERT_TRUE(wav.Open(&source.decoder, out, static_cast<int64_t>(frames) * 2 * c.sourceChannels, 0, 0,
                         10000, c.asked));
    EncodeAll(wav);
    const QByteArray b = ReadAll(out);
    // Stereo gives 44 + 176400 = 176444 bytes and mono 44 + 88200 = 88244.
    ASSERT_EQ(b.size(), c.fileSize);
    EXPECT_EQ(b.left(4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes.
    EXPECT_EQ(U32(b, 4), c.fileSize - 8);
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    // The fmt chunk is 16 bytes and format tag 1 is plain PCM.
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U16(b, 20), 1);
    EXPECT_EQ(U16(b, 22), c.channelsWritten);
    EXPECT_EQ(U32(b, 24), 44100u);
    // Block align is 2 bytes per channel, and the byte rate at offset 28 is the sample rate times
    // that.
    EXPECT_EQ(U16(b, 32), 2 * c.channelsWritten);
    EXPECT_EQ(U32(b, 28), 44100u * 2 * c.channelsWritten);
    EXPECT_EQ(U16(b, 34), 16);
    EXPECT_EQ(b.mid(36, 4), "data");
    // The data chunk size excludes the 44-byte header.
    EXPECT_EQ(U32(b, 40), c.fileSize - 44);
}

INSTANTIATE_TEST_SUITE_P(WaveEncoder, WaveHeader,
                         ::testing::Values(WaveHeaderCase{2, 2, 2, 176444}, // stereo kept
                                           WaveHeaderCase{2, 1, 1, 88244},  // mixed to mono
                                           WaveHeaderCase{1, 2, 1, 88244},  // a mono source stays mono
                                           WaveHeaderCase{3, 1, 3, 264644}
                                           // more channels: written as they are
                                           ),
                         [](const auto& info) {
                             // The test name is built from the source's and the asked channels,
                             // such as source2_asked1.
                             return "source" + std::to_string(info.param.sourceChannels) + "_asked" +
                                    std::to_string(info.param.asked);
                         });

TEST(WaveEncoder, DataIsTheShapedPcmInTheSourceWidth) {
    struct Case {
        int bits;
        std::vector<uint8_t> in;
        int volume;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> in24(6), out24(6);
    WriteSample24(1000000, in24.data());
    WriteSample24(-8000000, in24.data() + 3);
    WriteSample24(2000000, out24.data());
    WriteSample24(-8388608, out24.data() + 3);
    std::vector<uint8_t> in32(8), out32(8);
    const int32_t s32[2] = {5, -2000000000}, e32[2] = {10, -2147483647};
    std::memcpy(in32.data(), s32, 8);
    std::memcpy(out32.data(), e32, 8);
    // At a volume of 20000: 8-bit 200 is 72 above the bias and clamps to 255; 24-bit -8000000
    // doubles to -16000000 and clamps to -8388608; 32-bit -2000000000 doubles to -4e9 and clamps
    // to -2147483647.
    const std::vector<Case> cases{{8, {128, 200, 0, 129}, 20000, {128, 255, 0, 130}},
                                  {24, in24, 20000, out24},
                                  {32, in32, 20000, out32}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath("ring.wav");
        // The data is written in the source's width, not converted to 16 bits.
        TFedSource source(Format(c.bits, 2), c.in);
        TWAVEncoder wav;
        wav.Reader = source.Reader();
        ASSERT_TRUE(wav.Open(&source.decoder, out, static_cast<int64_t>(c.in.size()), 0, 0, c.volume, 2));
        EncodeAll(wav);
        const QByteArray b = ReadAll(out);
        // The data follows the 44-byte header, one stereo frame per case.
        ASSERT_EQ(b.size(), 44 + static_cast<int>(c.expected.size())) << c.bits;
        EXPECT_EQ(U16(b, 34), c.bits);
        EXPECT_EQ(std::memcmp(b.constData() + 44, c.expected.data(), c.expected.size()), 0)
            << c.bits << " bits";
    }
}

TEST(WaveEncoder, OpenInAMissingFolderWritesNothing) {
    QTemporaryDir dir;
    const QString out = dir.filePath("missing/ring.wav");
    TFedSource source(Format(16, 2), Bytes16(NoiseSamples(100)));
    TWAVEncoder wav;
    // Open fails when the folder is missing, and creates neither the file nor the folder.
    EXPECT_FALSE(wav.Open(&source.decoder, out, 200, 0, 0, 10000, 2));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    wav.Close(); // nothing open: nothing happens
    // Description and name are fixed strings, the same even after a failed Open.
    EXPECT_EQ(wav.GetDescription(), QStringLiteral(u"源文件质量"));
    EXPECT_EQ(wav.Name, QStringLiteral(u"WAVE 文件输出"));
    EXPECT_TRUE(wav.Available);
    EXPECT_EQ(wav.FormatId, 0);
}

TEST(WaveEncoder, AFullDiskRaisesFromTheStep) {
    // A 64k file system cannot hold 400000 bytes of PCM; the test is skipped where it cannot be
    // mounted.
    TSmallFileSystem fs(QStringLiteral("size=64k"));
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const QString out = fs.Path("ring.wav");
    TFedSource source(Format(16, 2), Bytes16(NoiseSamples(200000)));
    TWAVEncoder wav;
    wav.Reader = source.Reader();
    ASSERT_TRUE(wav.Open(&source.decoder, out, 400000, 0, 0, 10000, 2));
    int bytes = 0;
    // A failed write must surface from Encode as EEncoderError rather than as a false return.
    EXPECT_THROW(
        {
            while (wav.Encode(false, bytes)) {
            }
        },
        EEncoderError);
}

// ---- MP3 over a recording stand-in for LAME ----

class Mp3Fake : public ::testing::Test {
protected:
    // Copies the fake LAME build under AudioPlugins in a temporary folder, loads it through
    // LoadLame from that folder, then opens the same file again with QLibrary to reach its
    // recording functions.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("AudioPlugins"));
        plugin_ = dir_.filePath(QString::fromLatin1(kLamePluginPath));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FAKE_LAME), plugin_));
        ASSERT_TRUE(LoadLame(dir_.path() + '/'));
        probe_ = std::make_unique<QLibrary>(plugin_);
        ASSERT_TRUE(probe_->load());
        log_ = reinterpret_cast<const char* (*)()>(probe_->resolve("fake_lame_log"));
        pcm_ = reinterpret_cast<const short* (*)(long*)>(probe_->resolve("fake_lame_pcm"));
        // As the tests below use it, the first argument sets what lame_init_params returns and the
        // second what the encode calls return; 0, 0 clears the log and lets both succeed.
        reset_ = reinterpret_cast<void (*)(int, int)>(probe_->resolve("fake_lame_reset"));
        ASSERT_TRUE(log_ && pcm_ && reset_);
        reset_(0, 0);
    }
    void TearDown() override {
        // LAME is unloaded before the probe's own handle to the same file is released.
        UnloadLame();
        probe_.reset();
    }
    // Log is the list of LAME calls the fake recorded, one per line with its argument.
    QString Log() const { return QString::fromLatin1(log_()); }
    // The interleaved 16-bit samples the fake received, with their count written through the
    // pointer.
    std::vector<short> Pcm() const {
        long n = 0;
        const short* p = pcm_(&n);
        return std::vector<short>(p, p + n);
    }
    // The calls of Open up to and including lame_init_params.
    QString OpenCalls() const {
        const QString log = Log();
        // With no lame_init_params in the log, indexOf gives -1 and left returns the whole log.
        return log.left(log.indexOf("lame_init_params"));
    }

    QTemporaryDir dir_;
    QString plugin_;
    std::unique_ptr<QLibrary> probe_;
    const char* (*log_)() = nullptr;
    const short* (*pcm_)(long*) = nullptr;
    void (*reset_)(int, int) = nullptr;
};

TEST_F(Mp3Fake, DefaultsGiveStereo128kQuality5) {
    // The plugin in the test folder is the library loaded, not another copy.
    EXPECT_EQ(LameFileName(), plugin_);
    TMP3Encoder mp3;
    EXPECT_TRUE(mp3.Available);
    EXPECT_EQ(mp3.FormatId, 1);
    EXPECT_EQ(mp3.Name, QStringLiteral(u"MP3 编码器(Lame v3.42)"));
    EXPECT_EQ(mp3.GetDescription(),
              QStringLiteral(u"44100Hz, Mode: stereo, 比特率：128Kbps, 质量(CBR)：普通"));
    TFedSource source(Format(16, 2), Bytes16({1, 2, 3, 4}));
    mp3.Reader = source.Reader();
    ASSERT_TRUE(mp3.Open(&source.decoder, dir_.filePath("ring.mp3"), 8, 0, 0, 10000, 2));
    // Defaults are mode 0 (stereo), 128 kbps, quality 5 and no VBR tag.
    EXPECT_EQ(OpenCalls(), "lame_init 0\nlame_set_in_samplerate 44100\nlame_set_num_channels 2\n"
                           "lame_set_out_samplerate 44100\nlame_set_mode 0\nlame_set_copyright 0\n"
                           "lame_set_original -1\nlame_set_error_protection 0\nlame_set_brate 128\n"
                           "lame_set_quality 5\nlame_set_bWriteVbrTag 0\n");
    EncodeAll(mp3);
    // The two stereo frames go to LAME in one interleaved call, then the flush and the close.
    EXPECT_TRUE(Log().endsWith("lame_encode_buffer_interleaved 2\nlame_encode_flush 0\nlame_close 0\n"))
        << Log();
    EXPECT_EQ(Pcm(), (std::vector<short>{1, 2, 3, 4}));
}

TEST_F(Mp3Fake, SettingsReachLame) {
    struct Case {
        const char* what;
        std::function<void(TMP3Encoder&)> set;
        int sourceChannels;
        int asked;
        QString expected;
    };
    const QString head = "lame_init 0\nlame_set_in_samplerate 44100\n";
    const QString flags = "lame_set_copyright 0\nlame_set_original -1\nlame_set_error_protection 0\n";
    const QString cbr128 = "lame_set_brate 128\nlame_set_quality 5\nlame_set_bWriteVbrTag 0\n";
    const std::vector<Case> cases{
        {"mono asked: LAME mixes", [](TMP3Encoder&) {}, 2, 1,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 3\n" + flags + cbr128},
        {"mono source", [](TMP3Encoder&) {}, 1, 2,
         head + "lame_set_num_channels 1\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags + cbr128},
        {"code 135 is 128k, rate code 9 is 44100",
         [](TMP3Encoder& m) {
             // Code 135 gives 128 kbps, the same as code 7, as Mp3Tables shows.
             m.BitRateCode = 135;
             m.SampleRateCode = 9;
         },
         2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags + cbr128},
        {"rate code 0 lets LAME choose, joint stereo, 320k",
         [](TMP3Encoder& m) {
             // Rate code 0 reaches LAME as an output rate of 0.
             m.SampleRateCode = 0;
             m.ChannelMode = 1;
             // Code 12 gives 320 kbps.
             m.BitRateCode = 12;
         },
         2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 0\nlame_set_mode 1\n" + flags +
             "lame_set_brate 320\nlame_set_quality 5\nlame_set_bWriteVbrTag 0\n"},
        {"VBR with the limits swapped",
         [](TMP3Encoder& m) {
             // VBR replaces lame_set_brate and lame_set_quality with the VBR calls.
             m.Vbr = true;
             // Code 9 is 192 kbps and code 3 is 64 kbps; the minimum above the maximum is swapped,
             // so LAME gets 64 and 192.
             m.VbrMinCode = 9;
             m.VbrMaxCode = 3;
             m.VbrQuality = 4;
         },
         2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags +
             "lame_set_bWriteVbrTag 0\nlame_set_VBR 2\nlame_set_VBR_q 4\nlame_set_VBR_min_bitrate_kbps 64\n"
             "lame_set_VBR_max_bitrate_kbps 192\n"},
        {"preset 3: speech", [](TMP3Encoder& m) { m.Preset = 3; }, 2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags + cbr128 +
             "lame_set_mode 3\nlame_set_preset 56\n"},
        {"preset 1: low quality", [](TMP3Encoder& m) { m.Preset = 1; }, 2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags + cbr128 +
             "lame_set_quality 9\n"},
        {"preset 14: medium fast", [](TMP3Encoder& m) { m.Preset = 14; }, 2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags + cbr128 +
             "lame_set_preset 1007\n"},
        {"preset 5 does nothing", [](TMP3Encoder& m) { m.Preset = 5; }, 2, 2,
         head + "lame_set_num_channels 2\nlame_set_out_samplerate 44100\nlame_set_mode 0\n" + flags + cbr128},
    };
    // Each case starts from an empty log; no Reader is set because only the calls of Open are
    // compared, and Close follows without any encoding.
    for (const Case& c : cases) {
        reset_(0, 0);
        TMP3Encoder mp3;
        c.set(mp3);
        TFedSource source(Format(16, c.sourceChannels), Bytes16({0, 0}));
        ASSERT_TRUE(mp3.Open(&source.decoder, dir_.filePath("ring.mp3"), 4, 0, 0, 10000, c.asked)) << c.what;
        EXPECT_EQ(OpenCalls(), c.expected) << c.what;
        mp3.Close();
    }
}

TEST_F(Mp3Fake, EveryWidthAndChannelCountReachesLameAs16BitStereo) {
    struct Case {
        int bits;
        int channels;
        std::vector<uint8_t> in;
        std::vector<short> expected;
    };
    std::vector<uint8_t> in24(6);
    WriteSample24(0x123456, in24.data());
    WriteSample24(-0x123456, in24.data() + 3);
    std::vector<uint8_t> in32(8);
    const int32_t s32[2] = {0x12345678, -0x12345678};
    std::memcpy(in32.data(), s32, 8);
    // Mono frames are doubled into stereo; 8-bit 0 and 255 lose the bias and shift by 8 to -32768
    // and 32512; 24 and 32 bits keep their top 16 bits, 0x1234; of three channels only the first
    // two of each frame are kept.
    const std::vector<Case> cases{
        {16, 1, Bytes16({7, -9}), {7, 7, -9, -9}},                      // mono: each sample twice
        {8, 2, {0, 255}, {-32768, 32512}},                              // unsigned bytes
        {24, 2, in24, {0x1234, static_cast<short>(-0x123456 >> 8)}},    // top 16 bits
        {32, 2, in32, {0x1234, static_cast<short>(-0x12345678 >> 16)}}, // top 16 bits
        {16, 3, Bytes16({1, 2, 3, 4, 5, 6}), {1, 2, 4, 5}},             // the front pair
    };
    for (const Case& c : cases) {
        reset_(0, 0);
        TMP3Encoder mp3;
        TFedSource source(Format(c.bits, c.channels), c.in);
        mp3.Reader = source.Reader();
        ASSERT_TRUE(mp3.Open(&source.decoder, dir_.filePath("ring.mp3"), static_cast<int64_t>(c.in.size()), 0,
                             0, 10000, 2));
        EncodeAll(mp3);
        // The samples LAME received are always 16-bit stereo whatever the source width and
        // channels.
        EXPECT_EQ(Pcm(), c.expected) << c.bits << " bits, " << c.channels << " channels";
    }
}

TEST_F(Mp3Fake, RefusedParametersCloseLameAndCreateNoFile) {
    // lame_init_params is made to fail.
    reset_(-1, 0);
    TMP3Encoder mp3;
    TFedSource source(Format(16, 2), Bytes16({0, 0}));
    const QString out = dir_.filePath("ring.mp3");
    EXPECT_FALSE(mp3.Open(&source.decoder, out, 4, 0, 0, 10000, 2));
    // After the refusal LAME is closed at once, and the output file is never created.
    EXPECT_TRUE(Log().endsWith("lame_init_params 0\nlame_close 0\n")) << Log();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(Mp3Fake, ARefusedBufferFailsTheStep) {
    // The encode calls are made to fail while the parameters are accepted.
    reset_(0, -1);
    TMP3Encoder mp3;
    TFedSource source(Format(16, 2), Bytes16({1, 2}));
    mp3.Reader = source.Reader();
    ASSERT_TRUE(mp3.Open(&source.decoder, dir_.filePath("ring.mp3"), 4, 0, 0, 10000, 2));
    // LAME runs a few blocks behind: the failure comes from a later step or from Close.
    EXPECT_THROW(
        {
            int bytes = 0;
            while (mp3.Encode(false, bytes)) {
            }
            mp3.Close();
        },
        EEncoderError);
}

TEST_F(Mp3Fake, OutputBytesAreAppendedAndTerminatedStops) {
    // The encode calls are made to return 3, a count of output bytes, which the fake fills with
    // 0xAB.
    reset_(0, 3);
    TMP3Encoder mp3;
    TFedSource source(Format(16, 2), Bytes16(NoiseSamples(20000)));
    mp3.Reader = source.Reader();
    const QString out = dir_.filePath("ring.mp3");
    ASSERT_TRUE(mp3.Open(&source.decoder, out, 40000, 0, 0, 10000, 2));
    int bytes = 0;
    EXPECT_TRUE(mp3.Encode(false, bytes));
    // The first step consumes 16384 bytes of the 40000 fed.
    EXPECT_EQ(bytes, 16384);
    // Passing true stops the encoding with PCM still left, and reports no bytes.
    EXPECT_FALSE(mp3.Encode(true, bytes));
    EXPECT_EQ(bytes, 0);
    mp3.Close();
    // The output file holds exactly the three 0xAB bytes.
    EXPECT_EQ(ReadAll(out), QByteArray(3, char(0xAB)));
}

TEST(LameLoading, ALibraryLackingAnEntryPointIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("AudioPlugins"));
    // This build of the fake lacks one of the entry points the loader resolves.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FAKE_LAME_PARTIAL), dir.filePath(kLamePluginPath)));
    // A library lacking an entry point is refused as a whole, leaving LAME not loaded.
    EXPECT_FALSE(LoadLame(dir.path() + '/'));
    EXPECT_FALSE(LameLoaded());
    TMP3Encoder mp3;
    EXPECT_FALSE(mp3.Available);
    TFedSource source(Format(16, 2), Bytes16({0, 0}));
    // Without LAME the encoder is unavailable, and Open fails without creating a file.
    EXPECT_FALSE(mp3.Open(&source.decoder, dir.filePath("ring.mp3"), 4, 0, 0, 10000, 2));
    EXPECT_FALSE(QFile::exists(dir.filePath("ring.mp3")));
}

TEST(LameLoading, AFolderWithoutThePluginFallsBackToTheSystemLibrary) {
    QTemporaryDir dir;
    // The folder holds no plugin, yet the load succeeds from a library outside it.
    ASSERT_TRUE(LoadLame(dir.path() + '/'));
    EXPECT_FALSE(LameFileName().startsWith(dir.path()));
    TMP3Encoder mp3;
    // The name carries the version of the loaded library.
    EXPECT_TRUE(mp3.Name.startsWith(QStringLiteral(u"MP3 编码器(Lame v3."))) << mp3.Name.toStdString();
    UnloadLame();
    EXPECT_FALSE(LameLoaded());
}

TEST(Mp3Tables, BitRateCodes) {
    // Codes 0 to 12 map to the bit rates; codes 13 and 14 fall back to 128.
    const int expected[] = {32, 32, 40, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 128, 128};
    for (int code = 0; code < 15; ++code)
        EXPECT_EQ(BitRateOfCode(static_cast<uint8_t>(code)), expected[code]);
    // Codes from 128 up give what the code minus 128 gives: 135 as 7, 128 as 0, 140 as 12.
    EXPECT_EQ(BitRateOfCode(135), 128);
    EXPECT_EQ(BitRateOfCode(128), 32);
    EXPECT_EQ(BitRateOfCode(140), 320);
    const std::pair<int, int> inverse[] = {{24, 0},   {32, 1},   {40, 2},  {64, 3},  {80, 4},
                                           {96, 5},   {112, 6},  {128, 7}, {160, 8}, {192, 9},
                                           {224, 10}, {256, 11}, {320, 12}};
    // An exact bit rate gives its code; 24 kbps gives code 0, below 32.
    for (auto [kbps, code] : inverse)
        EXPECT_EQ(BitrateToCode(kbps, 7), code) << kbps;
    // A bit rate missing from the table gives back the second argument.
    EXPECT_EQ(BitrateToCode(48, 7), 7);
    EXPECT_EQ(BitrateToCode(56, 3), 3);
}

TEST(Mp3Tables, SampleRatesAndQualityNames) {
    // Rate code 0 gives 0; codes 1 to 3 are fixed rates, and code 4 falls back to 44100.
    EXPECT_EQ(SampleRateOfCode(0), 0);
    EXPECT_EQ(SampleRateOfCode(1), 32000);
    EXPECT_EQ(SampleRateOfCode(2), 44100);
    EXPECT_EQ(SampleRateOfCode(3), 48000);
    EXPECT_EQ(SampleRateOfCode(4), 44100);
    EXPECT_EQ(PresetName(-1), QStringLiteral(u"普通"));
    // Preset 5 gets the same name as -1.
    EXPECT_EQ(PresetName(5), QStringLiteral(u"普通"));
    EXPECT_EQ(PresetName(3), QStringLiteral(u"语音"));
    EXPECT_EQ(PresetName(13), QStringLiteral(u"中等"));
    EXPECT_EQ(PresetName(7), QStringLiteral(u"标准，快"));
    EXPECT_EQ(PresetName(4), QStringLiteral("R3MIX"));
    TMP3Encoder mp3;
    mp3.Vbr = true;
    mp3.ChannelMode = 3;
    mp3.Preset = 8;
    mp3.SampleRateCode = 3;
    // VBR shows minimum and maximum bit rates in place of one rate, and channel mode 3 shows as
    // Mono.
    EXPECT_EQ(
        mp3.GetDescription(),
        QStringLiteral(u"48000Hz, Mode: Mono, 动态比特(最小：128Kbps, 最大：192Kbps), 质量(VBR)：极端"));
    mp3.ChannelMode = 2;
    // Channel mode 2 shows a different label from the default.
    EXPECT_TRUE(mp3.GetDescription().contains(QStringLiteral(u"Mode: 立体声,")));
}

TEST(WorkBehind, BlocksAreWorkedOnInOrderAndAFailureReachesTheProducer) {
    // Many more blocks than the queue holds, each marked with its number, so a block encoded
    // twice, skipped, overwritten while queued or out of order shows.
    std::vector<int> seen;
    {
        // Each block holds 64 ints; the callback checks that all of a block's frames carry its
        // number and records number times 100 plus the frame count.
        TWorkBehind behind(64 * sizeof(int), [&](void* block, int frames) {
            const int* v = static_cast<const int*>(block);
            for (int i = 1; i < frames; ++i)
                ASSERT_EQ(v[i], v[0]);
            seen.push_back(v[0] * 100 + frames);
        });
        for (int n = 0; n < 50; ++n) {
            int* block = static_cast<int*>(behind.Acquire());
            // Frame counts run from 1 to 50, so a stale or overwritten block shows in its count or
            // its values.
            const int frames = 1 + n % 64;
            std::fill(block, block + frames, n);
            behind.Commit(frames);
        }
        // Finish returns after every committed block has been worked on; the scope closes before
        // seen is read.
        behind.Finish();
    }
    ASSERT_EQ(seen.size(), 50u);
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ(seen[n], n * 100 + 1 + n % 64);

    // The block that fails ends the encoding; the producer hears of it, and Finish once more.
    int encoded = 0;
    TWorkBehind failing(16, [&](void*, int) {
        // The third block fails; no block after it may reach the callback.
        if (++encoded == 3) throw EEncoderError("disk full");
    });
    std::string message;
    try {
        for (int n = 0; n < 1000; ++n) {
            // The failure reaches the producer from Acquire or Commit, which ends the loop long
            // before its 1000 blocks.
            failing.Acquire();
            failing.Commit(1);
        }
    } catch (const EEncoderError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "disk full");
    // Exactly three blocks were worked on, the failing one included.
    EXPECT_EQ(encoded, 3);
    // The first Finish after the failure throws again; a second one returns quietly.
    EXPECT_THROW(failing.Finish(), EEncoderError);
    EXPECT_NO_THROW(failing.Finish());
}
