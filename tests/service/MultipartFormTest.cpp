// The upload form taken apart: literal bodies as RFC 7578 writes them, and the malformed ones.
#include "service/MultipartForm.h"

#include <gtest/gtest.h>

namespace {

TEST(MultipartForm, ReadsFieldsAndTheFilePartInOrder) {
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
    ASSERT_TRUE(form.Parse("multipart/form-data; boundary=\"b0undary\"", body)) << form.Error().toStdString();
    EXPECT_EQ(form.Names(), (QList<QByteArray>{"Song", "Singer", "img"}));
    EXPECT_EQ(form.Find("Song")->data, "\xE6\x99\xB4\xE5\xA4\xA9");
    EXPECT_TRUE(form.Find("Singer")->data.isEmpty());
    EXPECT_FALSE(form.Find("Singer")->hasFileName);
    const FormPart* img = form.Find("img");
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->hasFileName);
    EXPECT_EQ(img->fileName, "/tmp/a;b.mp3");
    EXPECT_EQ(img->contentType, "audio/mpeg");
    // A line that only resembles the delimiter stays part of the data.
    EXPECT_EQ(img->data, QByteArray("\xFF\xFB\r\n--b0undar", 13));
    EXPECT_EQ(form.Find("missing"), nullptr);
}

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
    };
    for (const auto& c : cases) {
        MultipartForm form;
        EXPECT_FALSE(form.Parse(c.contentType, c.body)) << c.name;
        EXPECT_FALSE(form.Error().isEmpty()) << c.name;
        EXPECT_TRUE(form.Parts().isEmpty()) << c.name;
    }
}

} // namespace
