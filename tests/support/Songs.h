#pragma once
// Songs made by the reference tools (ffmpeg, lame), file digests, and readable Qt strings in
// failure messages.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vt_test {

// Runs a fixture tool with an argument list (never a shell); answers whether it succeeded.
inline bool RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool Ffmpeg(const QStringList& args) {
    return RunTool(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
}

// A tone song made by ffmpeg: 440 Hz, and 660 Hz on the right when stereo; codecArgs pick the
// format (the file name's extension otherwise).
inline bool MakeToneSong(const QString& path, double seconds, int rate, int channels,
                         const QStringList& codecArgs = {}) {
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds)};
    if (channels == 2)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=660:sample_rate=%1:duration=%2").arg(rate).arg(seconds)
             << QStringLiteral("-filter_complex")
             << QStringLiteral("[0:a][1:a]join=inputs=2:channel_layout=stereo");
    return Ffmpeg(args + codecArgs + QStringList{path}) && QFile::exists(path);
}

// SHA-256 of a file's bytes; empty when it does not open.
inline QByteArray FileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace vt_test
