// The upload form taken apart: literal bodies as RFC 7578 writes them, and the malformed ones.
#include "service/MultipartForm.h"

#include <gtest/gtest.h>

namespace {

// Three parts are read, and each one checks a different rule. The first has a non-ASCII value, the
// second an empty value, and the third a file part whose quoted filename holds a semicolon and
// slashes.
TEST(MultipartForm, ReadsFieldsAndTheFilePartInOrder) {
    // The filename's semicolon sits inside quotes, so the parser must read the quoted value whole
    // rather than split the disposition at every ';'.
    const QByteArray body = "--b0undary\r\n"
                            "Content-Disposition: form-data; name=\"Song\"\r\n\r\n"
                            "\xE6\x99\xB4\xE5\xA4\xA9\r\n"
                            "--b0undary\r\n"
                            "Content-Disposition: form-data; name=\"Singer\"\r\n\r\n"
                            "\r\n"
                            "--b0undary\r\n"
                            "Content-Disposition: form-data; name=\"img\"; filename=\"/tmp/a;b.mp3\"\r\n"
                            "Content-Type: audio/mpeg\r\n\r\n"
                            "\xFF\xFB\r\n--b0undar\r\n"
                            "--b0undary--\r\n";
    MultipartForm form;
    // The boundary arrives quoted in the Content-Type, so the quotes must be stripped before the
    // delimiter "--b0undary" is searched for; on failure the parser's own message is printed.
    ASSERT_TRUE(form.Parse("multipart/form-data; boundary=\"b0undary\"", body)) << form.Error().toStdString();
    // Names follows the order of the parts in the body, not any sorted order.
    EXPECT_EQ(form.Names(), (QList<QByteArray>{"Song", "Singer", "img"}));
    EXPECT_EQ(form.Find("Song")->data, "\xE6\x99\xB4\xE5\xA4\xA9");
    // Singer's data is empty rather than missing: after the blank line ending its headers, the
    // next CR LF already belongs to the following delimiter.
    EXPECT_TRUE(form.Find("Singer")->data.isEmpty());
    EXPECT_FALSE(form.Find("Singer")->hasFileName);
    const FormPart* img = form.Find("img");
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->hasFileName);
    EXPECT_EQ(img->fileName, "/tmp/a;b.mp3");
    EXPECT_EQ(img->contentType, "audio/mpeg");
    // A line that only resembles the delimiter stays part of the data.
    EXPECT_EQ(img->data, QByteArray("\xFF\xFB\r\n--b0undar", 13));
    // Find returns null, not an empty part, for a name the body never had.
    EXPECT_EQ(form.Find("missing"), nullptr);
}

// Each case must fail with a non-empty message and leave Parts empty, so a parse that stops midway
// keeps none of the parts it had already read.
TEST(MultipartForm, RefusesMalformedBodies) {
    const struct {
        const char* name;
        QByteArray contentType;
        QByteArray body;
    } cases[] = {
        {"not a form", "application/x-www-form-urlencoded", "a=b"},
        {"no boundary", "multipart/form-data", "--x\r\n\r\n--x--"},
        {"no delimiter in the body", "multipart/form-data; boundary=x", "plain"},
        {"ends inside a part", "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue"},
        {"part without a name", "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition: form-data\r\n\r\nv\r\n--x--"},
        {"part without a disposition", "multipart/form-data; boundary=x",
         "--x\r\nContent-Type: text/plain\r\n\r\nv\r\n--x--"},
        {"header line without a colon", "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition form-data; name=a\r\n\r\nv\r\n--x--"},
        {"garbage after a delimiter", "multipart/form-data; boundary=x", "--xjunk\r\n--x--"},
        {"part without headers", "multipart/form-data; boundary=x", "--x\r\n\r\nv\r\n--x--"},
        {"empty part without headers", "multipart/form-data; boundary=x", "--x\r\n\r\n\r\n--x--"},
        // The CR LF that ends the headers is also the one the next delimiter needs.
        {"delimiter sharing the headers' last line break", "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition: form-data; name=a\r\n\r\n--x\r\n"
         "Content-Disposition: form-data; name=b\r\n\r\nv\r\n--x--"},
        {"two dispositions in one part", "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition: form-data; name=a\r\nContent-Disposition: form-data; name=b\r\n\r\n"
         "v\r\n--x--"},
        {"no closing delimiter", "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition: form-data; name=a\r\n\r\nv\r\n--x"},
        {"the issue's 260 KB body, shortened", "multipart/form-data; boundary=B",
         "--B" + QByteArray("\r\n\r\n--B").repeated(1000) + "--"},
    };
    // A fresh MultipartForm per case, so nothing one case left behind can decide the next.
    for (const auto& c : cases) {
        MultipartForm form;
        EXPECT_FALSE(form.Parse(c.contentType, c.body)) << c.name;
        EXPECT_FALSE(form.Error().isEmpty()) << c.name;
        // This holds even for "ends inside a part" and "no closing delimiter", where a complete
        // part had been seen before the failure.
        EXPECT_TRUE(form.Parts().isEmpty()) << c.name;
    }
}

// Text before the first delimiter and after the closing one is skipped. Spaces after "--x" on a
// delimiter line are allowed.
TEST(MultipartForm, EmptyValuesAndPaddingFollowEachOtherCleanly) {
    const QByteArray body = "preamble to be ignored\r\n--x  \r\n"
                            "Content-Disposition: form-data; name=\"a\"\r\n\r\n"
                            "\r\n--x\r\n"
                            "Content-Disposition: form-data; name=\"b\"\r\n\r\n"
                            "--not the boundary\r\n--x--\r\nepilogue";
    MultipartForm form;
    ASSERT_TRUE(form.Parse("multipart/form-data; boundary=x", body)) << form.Error().toStdString();
    EXPECT_EQ(form.Names(), (QList<QByteArray>{"a", "b"}));
    // Part a's headers end with CR LF CR LF, and the very next bytes are "\r\n--x", so its data is
    // zero bytes long.
    EXPECT_EQ(form.Find("a")->data, QByteArray());
    // A line starting with "--" but not followed by the boundary stays in b's data.
    EXPECT_EQ(form.Find("b")->data, "--not the boundary");
}

// Ten parts are accepted and a thousand refused, so the parser has a cap somewhere between them;
// this test pins neither end of it.
TEST(MultipartForm, BoundsTheNumberOfParts) {
    const auto form = [](int parts) {
        QByteArray body;
        for (int i = 0; i < parts; ++i)
            body +=
                "--x\r\nContent-Disposition: form-data; name=\"f" + QByteArray::number(i) + "\"\r\n\r\nv\r\n";
        return body + "--x--";
    };
    MultipartForm ten, many;
    EXPECT_TRUE(ten.Parse("multipart/form-data; boundary=x", form(10)));
    EXPECT_EQ(ten.Parts().size(), 10);
    // Past the cap the whole form is refused rather than cut short at the cap.
    EXPECT_FALSE(many.Parse("multipart/form-data; boundary=x", form(1000)));
    EXPECT_TRUE(many.Parts().isEmpty());
}

// Whatever a body holds, parts never share bytes: together they are never larger than the body.
TEST(MultipartForm, PartsNeverAddUpToMoreThanTheBody) {
    // A valid body of two parts; the file part's data holds a NUL byte, so lengths cannot come
    // from C-string handling.
    const QByteArray valid = "--b\r\nContent-Disposition: form-data; name=\"Song\"\r\n\r\nabc\r\n"
                             "--b\r\nContent-Disposition: form-data; name=\"img\"; filename=\"r.mp3\"\r\n"
                             "Content-Type: audio/mpeg\r\n\r\n\xFF\xFB\x90\x00\r\n--b--\r\n";
    const QByteArray pieces[] = {"--b", "\r\n", "\r\n\r\n", "--", "Content-Disposition: form-data; name=a",
                                 "x",   "\n",   "--b--"};
    QList<QByteArray> bodies = {valid};
    // Every cut of the valid body, every single byte dropped, and pseudo-random strings of the pieces
    // a malformed body is made of (a fixed seed: the same cases on every run).
    for (qsizetype i = 0; i <= valid.size(); ++i) {
        // The prefix of i bytes; at i = 0 it is empty, and at i = valid.size() it is the whole
        // body.
        bodies.append(valid.left(i));
        // The body with byte i removed; when i = valid.size(), mid returns nothing and this is the
        // whole body again.
        bodies.append(valid.left(i) + valid.mid(i + 1));
    }
    // A linear congruential sequence: each step is seed * 1103515245 + 12345 modulo 2^32, and only
    // the upper bits after >> 16 are used.
    quint32 seed = 12345;
    for (int n = 0; n < 3000; ++n) {
        QByteArray body;
        // The body holds 1 to 24 pieces: the modulo gives 0 to 23, and one is added.
        const int count = 1 + int((seed = seed * 1103515245u + 12345u) >> 16) % 24;
        for (int k = 0; k < count; ++k)
            body += pieces[((seed = seed * 1103515245u + 12345u) >> 16) % std::size(pieces)];
        bodies.append(body);
    }
    int parsed = 0;
    for (const QByteArray& body : bodies) {
        MultipartForm form;
        // Boundary "b" is the one the valid body uses, so its cuts and drops can still parse.
        if (!form.Parse("multipart/form-data; boundary=b", body)) {
            EXPECT_TRUE(form.Parts().isEmpty());
            continue;
        }
        ++parsed;
        qsizetype total = 0;
        for (const FormPart& part : form.Parts()) {
            // Names and data come from separate bytes of one body, so if no two parts share bytes,
            // their sizes together cannot exceed the body's size.
            total += part.data.size() + part.name.size();
            // Each part's data is found in the body after its own headers, ahead of a delimiter.
            EXPECT_TRUE(body.contains(part.data + "\r\n--b")) << body.toStdString();
        }
        EXPECT_LE(total, body.size()) << body.toStdString();
    }
    // At least two bodies must parse, so the checks above are not vacuous; the whole valid body is
    // one, and it appears more than once in the list.
    EXPECT_GT(parsed, 1);
}

} // namespace
