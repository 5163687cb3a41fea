// The service's settings: a configuration file for packaging, the command line above it.
#include "service/ServiceOptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every call writes the same ringservice.conf in dir, and QFile's WriteOnly truncates it, so the
// refusal cases below each replace the previous file at one path.
QString WriteConfig(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("ringservice.conf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// The file mixes both comment kinds ('#' and ';'), a blank line and a '#' comment after a value.
// The ';' inside the database value must survive as part of it, and --port 9000 given after
// --config must override the file's 8090.
TEST(ServiceOptions, ConfigFileSetsWhatTheCommandLineDoesNot) {
    QTemporaryDir dir;
    const QString config = WriteConfig(dir, "# packaged defaults\n"
                                            "data = /var/lib/vorntone-ringservice\n"
                                            "listen = 0.0.0.0\n"
                                            "port = 8090\n"
                                            "; a comment of the other kind\n\n"
                                            "database = postgresql://rings@db:5432/rings;x\n"
                                            "max-ring-bytes = 2000000\n"
                                            "upload-rate = 12   # a comment after the value\n"
                                            "request-timeout = 20\n"
                                            "trusted-proxy = 127.0.0.1, ::1\n");
    ServiceOptions options;
    QString message;
    ASSERT_TRUE(ParseServiceOptions({QStringLiteral("vorntone-ringservice"), QStringLiteral("--config"),
                                     config, QStringLiteral("--port"), QStringLiteral("9000")},
                                    &options, &message))
        << message.toStdString();
    EXPECT_EQ(options.dataFolder, QStringLiteral("/var/lib/vorntone-ringservice"));
    EXPECT_EQ(options.listen, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(options.port, 9000); // the command line wins
    EXPECT_EQ(options.database, QStringLiteral("postgresql://rings@db:5432/rings;x"));
    EXPECT_EQ(options.maxRingBytes, 2000000);
    EXPECT_EQ(options.uploadsPerMinute, 12);
    EXPECT_EQ(options.requestTimeoutSeconds, 20);
    // trusted-proxy takes a comma-separated list, kept in file order, and IPv4 and IPv6 addresses
    // are accepted alike.
    EXPECT_EQ(options.trustedProxies, (QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.1")),
                                                           QHostAddress(QStringLiteral("::1"))}));
}

// Only --data is given, so every other setting must come out at its built-in default, e.g.
// maxRingBytes 4 * 1024 * 1024 = 4194304 bytes.
TEST(ServiceOptions, DefaultsWithoutAConfigFile) {
    ServiceOptions options;
    QString message;
    ASSERT_TRUE(ParseServiceOptions({QStringLiteral("s"), QStringLiteral("--data"), QStringLiteral("/tmp/x")},
                                    &options, &message));
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.listen, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(options.uploadsPerMinute, 30);
    EXPECT_EQ(options.requestTimeoutSeconds, 60);
    EXPECT_EQ(options.maxRingBytes, 4 * 1024 * 1024);
    EXPECT_TRUE(options.trustedProxies.isEmpty());
}

// Each case writes its own file and must be refused with a message naming the place. Syntax errors
// (an unknown key, a key with no '=') give file:line, e.g. "ringservice.conf:2:". A value that
// will not parse or is out of range, such as port 70000 (beyond 65535), gives the option's name. A
// proxy that is no address gives the text itself, and a file that never sets the data folder gives
// --data.
TEST(ServiceOptions, RefusesBadSettingsWithTheirPlace) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray file;
        QStringList extra;
        const char* message;
    } cases[] = {
        {"unknown key", "data = /tmp/x\nport-number = 1\n", {}, "ringservice.conf:2:"},
        {"line without a value", "data = /tmp/x\nlisten\n", {}, "ringservice.conf:2:"},
        {"bad port", "data = /tmp/x\nport = 70000\n", {}, "--port"},
        {"bad rate", "data = /tmp/x\nupload-rate = many\n", {}, "--upload-rate"},
        {"bad proxy", "data = /tmp/x\ntrusted-proxy = balancer\n", {}, "balancer"},
        {"no data folder", "port = 1\n", {}, "--data"},
    };
    // One ServiceOptions and message per case, so nothing from an earlier refusal can satisfy a
    // later expectation.
    for (const auto& c : cases) {
        ServiceOptions options;
        QString message;
        EXPECT_FALSE(ParseServiceOptions(
            QStringList{QStringLiteral("s"), QStringLiteral("--config"), WriteConfig(dir, c.file)} + c.extra,
            &options, &message))
            << c.name;
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << c.name << ": " << message.toStdString();
    }
    // A --config path that does not exist must fail with that path in the message.
    ServiceOptions options;
    QString message;
    EXPECT_FALSE(ParseServiceOptions(
        {QStringLiteral("s"), QStringLiteral("--config"), dir.filePath("missing.conf")}, &options, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("missing.conf")));
    // --help also returns false; its usage text, left in message, must mention each of these five
    // options.
    EXPECT_FALSE(ParseServiceOptions({QStringLiteral("s"), QStringLiteral("--help")}, &options, &message));
    for (const char* option :
         {"--config", "--upload-rate", "--request-timeout", "--trusted-proxy", "--database"})
        EXPECT_TRUE(message.contains(QLatin1String(option))) << option;
}

} // namespace
