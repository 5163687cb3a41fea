/*
 * Checks the skin package zip reader against archives built in memory by the skin builder's
 * writer, whose options force stored or deflated data, wrong CRCs, unusual flags, methods and size
 * claims. Each test loads bytes or a stream into a TZipFile and checks its count, names, name
 * lookup and extraction, including the exceptions for damaged, unsupported or out-of-range
 * members. Damaged archives are made by padding, splicing or truncating a good one, so the
 * expected counts show how far the reader follows local headers rather than the end record.
 */
#include <QBuffer>
#include <gtest/gtest.h>

#include "skin/uQelZip.h"
#include "tests/skin/SkinTestSupport.h"
#include "tools/skinbuilder/ZipWriter.h"

namespace {

// Returns the reader by value, so a test can load and check in one expression.
TZipFile Load(const QByteArray& bytes) {
    TZipFile zip;
    zip.LoadFromBytes(bytes);
    return zip;
}

QByteArray Text(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += "skin line " + QByteArray::number(i) + "\n";
    return out;
}

} // namespace

TEST(ZipReader, ExtractsStoredAndDeflatedMembersThroughAStream) {
    TZipWriter w;
    // Member 0 is stored and member 1 deflated, so one archive exercises both extraction paths.
    w.Add("plain.txt", Text(50), false);
    w.Add("packed.txt", Text(500), true);
    QBuffer stream;
    stream.setData(w.Finish());
    stream.open(QIODevice::ReadOnly);
    TZipFile zip;
    zip.LoadFromStream(stream);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Names(1), "packed.txt");
    EXPECT_EQ(zip.Extract(0), Text(50));
    EXPECT_EQ(zip.Extract(1), Text(500));
    // Headers and Files are expected to hold one entry per member each.
    EXPECT_EQ(zip.Headers.size(), zip.Files.size());
    EXPECT_EQ(zip.EndRecord.TotalEntries, 2);
}

TEST(ZipReader, SignatureSearchMovesInFourByteSteps) {
    const QByteArray archive = skintest::Zip({{"a.txt", "abc"}});
    struct Case {
        int padding;
        int count;
    };
    // Padding of 4 or 8 bytes before the archive still finds the member while 2 or 3 bytes find
    // nothing, so the search only tries offsets in four-byte steps.
    for (const Case c : {Case{0, 1}, Case{2, 0}, Case{3, 0}, Case{4, 1}, Case{8, 1}}) {
        SCOPED_TRACE(c.padding);
        EXPECT_EQ(Load(QByteArray(c.padding, 'x') + archive).Count(), c.count);
    }
}

TEST(ZipReader, EmptyStreamOrLoneSignatureLoadsNothing) {
    EXPECT_EQ(Load(QByteArray()).Count(), 0);
    // A signature with nothing after it yields no member.
    EXPECT_EQ(Load(QByteArray("PK\x03\x04", 4)).Count(), 0);
}

TEST(ZipReader, BackslashNamesAreFoundWithSlashInAnyLetterCase) {
    const TZipFile zip = Load(skintest::Zip({{"Images\\Btn.PNG", "png"}}));
    EXPECT_EQ(zip.Names(0), "Images/Btn.PNG");
    // Lookup ignores letter case through both the byte and the text overload and matches whole
    // names only, as the shortened name gives -1.
    EXPECT_EQ(zip.IndexOf(QByteArray("images/btn.png")), 0);
    EXPECT_EQ(zip.IndexOf(QStringLiteral("IMAGES/BTN.PNG")), 0);
    EXPECT_EQ(zip.IndexOf(QByteArray("images/btn.pn")), -1);
}

TEST(ZipReader, NamesDifferingOnlyInCaseFindTheFirst) {
    const TZipFile zip = Load(skintest::Zip({{"Logo.png", "first"}, {"LOGO.PNG", "second"}}));
    // When two names match one lookup, the first in archive order is returned.
    EXPECT_EQ(zip.IndexOf(QByteArray("logo.png")), 0);
}

TEST(ZipReader, StoredMemberWithWrongCrcIsReturnedDeflatedOneThrows) {
    TZipWriter w;
    TZipWriter::Options stored;
    stored.deflate = false;
    stored.crcOverride = 0x12345678;
    w.Add("dir\\stored.bin", "payload", stored);
    TZipWriter::Options packed;
    packed.crcOverride = 0x12345678;
    w.Add("dir\\packed.bin", Text(20), packed);
    const TZipFile zip = Load(w.Finish());
    // The stored member comes back despite its mismatched CRC, while the deflated one throws, and
    // the message shows its name with slashes.
    EXPECT_EQ(zip.Extract(0), "payload");
    try {
        zip.Extract(1);
        FAIL() << "no CRC error";
    } catch (const EZipFileCRCError& e) {
        EXPECT_STREQ(e.what(), "CRC Error in \"dir/packed.bin\".");
    }
}

TEST(ZipReader, IndexOutOfRange) {
    const TZipFile zip = Load(skintest::Zip({{"a", "1"}, {"b", "2"}}));
    // Both a negative index and one equal to Count throw the same out_of_range message.
    for (int index : {-1, 2}) {
        try {
            zip.Extract(index);
            FAIL() << index;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Index out of range.");
        }
    }
}

TEST(ZipReader, UnsupportedMembersAreReportedNotGuessed) {
    struct Case {
        const char* what;
        TZipWriter::Options options;
    };
    std::vector<Case> cases(5);
    cases[0] = {"encrypted", {}};
    cases[0].options.flags = 0x0001;
    cases[1] = {"data descriptor", {}};
    cases[1].options.flags = 0x0008;
    cases[2] = {"zip64", {}};
    // Besides the zip64 marker, a plain size claim near 4 GB is also expected to be refused as
    // unsupported rather than read.
    cases[2].options.uncompressedOverride = 0xFFFFFFFF;
    cases[3] = {"method 12", {}};
    cases[3].options.methodOverride = 12;
    cases[4] = {"4 GB claim", {}};
    cases[4].options.uncompressedOverride = 0xF0000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter w;
        w.Add("member.bin", Text(10), c.options);
        const TZipFile zip = Load(w.Finish());
        ASSERT_EQ(zip.Count(), 1);
        EXPECT_THROW(zip.Extract(0), EZipUnsupported);
    }
}

TEST(ZipReader, ImpossibleSizeClaimFailsItsCheckWithoutInflating) {
    // 20 MB claimed from a few bytes: deflate cannot expand that far, so the member is damaged.
    TZipWriter w;
    TZipWriter::Options bomb;
    bomb.uncompressedOverride = 20 * 1024 * 1024;
    w.Add("bomb.bin", "tiny", bomb);
    // The expected error is the CRC one, not EZipUnsupported: the claim is an ordinary size, but
    // one the few deflated bytes cannot produce.
    EXPECT_THROW(Load(w.Finish()).Extract(0), EZipFileCRCError);
}

TEST(ZipReader, MoreCentralEntriesThanLocalHeadersStayWithinTheTable) {
    // The local header of one member followed by the central directory of a three-member archive.
    TZipWriter one;
    one.Add("a.txt", "aaa", false);
    const QByteArray single = one.Finish();
    TZipWriter three;
    three.Add("a.txt", "aaa", false);
    three.Add("b.txt", "bbb", false);
    three.Add("c.txt", "ccc", false);
    const QByteArray triple = three.Finish();
    // Both splits fall at the first central-directory signature, joining the single archive's
    // local part to the triple archive's central directory and end record.
    const qsizetype localEnd = single.indexOf("PK\x01\x02");
    const qsizetype centralStart = triple.indexOf("PK\x01\x02");
    const TZipFile zip = Load(single.left(localEnd) + triple.mid(centralStart));
    // The count follows the one local header actually present, not the end record's claim of 3,
    // and that member still extracts.
    EXPECT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Headers.size(), 1u);
    EXPECT_EQ(zip.Headers[0].Name, "a.txt");
    EXPECT_EQ(zip.EndRecord.TotalEntries, 3);
    EXPECT_EQ(zip.Extract(0), "aaa");
}

TEST(ZipReader, TruncatedArchiveKeepsWhatWasReadAndDamagedMemberFails) {
    const QByteArray archive = skintest::Zip({{"first.txt", Text(30)}, {"second.txt", Text(300)}});
    const qsizetype second = archive.indexOf("second.txt");
    // Keeps the second member's local header and a few bytes of its data, dropping the rest and
    // the central directory.
    const TZipFile zip = Load(archive.left(second + 40));
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Extract(0), Text(30));
    // Both members were counted from their local headers; only the truncated one fails its check
    // on extraction.
    EXPECT_THROW(zip.Extract(1), EZipFileCRCError);
}

TEST(ZipReader, ExtractStreamFindsByNameAndReportsAbsence) {
    const TZipFile zip = Load(skintest::Zip({{"SkinResDef.xml", "<skin/>"}}));
    std::unique_ptr<QBuffer> stream;
    // Lookup by text ignores letter case, here in the extension.
    ASSERT_TRUE(zip.ExtractStream(QStringLiteral("skinresdef.XML"), stream));
    EXPECT_EQ(stream->readAll(), "<skin/>");
    std::unique_ptr<QBuffer> none;
    // A missing name returns false and leaves the pointer null.
    EXPECT_FALSE(zip.ExtractStream(QStringLiteral("Preview.jpg"), none));
    EXPECT_EQ(none, nullptr);
}

TEST(ZipReader, CrcOfEmptyStringIsZero) {
    EXPECT_EQ(ZipCrc32("", 0), 0u);
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits, so the checksum is
    // the one zip uses.
    EXPECT_EQ(ZipCrc32("123456789", 9), 0xCBF43926u);
}

TEST(ZipReader, NamesWithoutTheUtf8FlagAreReadAsGbk) {
    // "按钮.png" as a Chinese-locale archiver writes it: GBK bytes, no UTF-8 flag.
    const QByteArray gbk("\xB0\xB4\xC5\xA5.png");
    const TZipFile zip = Load(skintest::Zip({{gbk, "png"}, {"plain.png", "png"}}));
    // Names without the UTF-8 flag are decoded as GBK for NameText and for text lookups, which
    // also ignore case; plain ASCII names come out unchanged.
    EXPECT_EQ(zip.NameText(0), QStringLiteral(u"按钮.png"));
    EXPECT_EQ(zip.IndexOf(QStringLiteral(u"按钮.PNG")), 0);
    EXPECT_EQ(zip.NameText(1), QStringLiteral("plain.png"));
}
