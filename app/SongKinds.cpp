/*
 * Keeps the one list of audio extensions the window accepts. It builds the open dialog's filter
 * from that list with translated descriptions, and uses the same list to pick song files out of
 * dropped paths.
 */
#include "app/SongKinds.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Upper-case patterns, each ended by ';'. The drop test searches this text directly.
const QString kAudioPatterns = QStringLiteral(
    "*.ZTM;*.MP1;*.MP2;*.MP3;*.WMA;*.WAV;*.OGG;*.MP4;*.M4A;*.AAC;*.AA;*.APE;*.M3U;*.FLAC;*.FLA;*.CUE;*.CDA;"
    "*.ZTL;*.MPC;*.MP+;*.AIF;*.AIFC;*.AIFF;*.MID;*.MIDI;*.RMI;*.SND;*.AU;*.AC3;*.A52;*.DTS;*.DTSWAV;"
    // Kinds people drop on the window today, which the player library decodes as well.
    "*.M3U8;*.OPUS;*.WV;*.TTA;*.MKA;*.WEBM;*.CAF;*.AMR;");

} // namespace

QString OpenDialogFilter() {
    // The "all audio files" entry reuses the list, so the dialog and the drop test accept the same
    // kinds.
    return QCoreApplication::translate("SongKinds", "所有音频文件|") + kAudioPatterns +
           QCoreApplication::translate(
               "SongKinds",
               "|所有文件|*.*|AAC音乐文件(*.aac;*.aa)|*.aac;*.aa|AC3音乐文件(*.ac3;*.a52)|*.ac3;*.a52|"
               "AIFF音乐文件(*.aif;*.aifc;*.aiff)|*.aif;*.aifc;*.aiff|APE无损音频文件(*.ape)|*.ape|"
               "AU音乐文件(*.au;*.snd)|*.au;*.snd|CUE音频索引文件(*.cue)|*.cue|CD音轨文件(*.cda)|*.cda|"
               "DTS音乐文件(*.dts;*.dtswav)|*.dts;*.dtswav|FLAC无损音频文件(*.flac;*.fla)|*.flac;*.fla|"
               "ZTM音乐文件(*.ztm)|*.ztm|ZTL动感歌词文件(*.ztl)|*.ztl|MIDI文件(*.mid;*.midi;*.rmi)|*.mid;*."
               "midi;*"
               ".rmi|MP3音乐文件(*.mp3)|*.mp3|MP4音乐文件(*.m4a;*.mp4)|*.m4a;*.mp4|Musepack音乐文件(*.mpc;*."
               "mp+)|"
               "*.mpc;*.mp+|OGG音乐文件(*.ogg)|*.ogg|Wave音乐文件(*.wav)|*.wav|Window "
               "Media音乐文件(*.wma)|*.wma|"
               "其他音频文件(*.opus;*.wv;*.tta;*.mka;*.webm;*.caf;*.amr;*.m3u8)|"
               "*.opus;*.wv;*.tta;*.mka;*.webm;*.caf;*.amr;*.m3u8|");
}

QStringList SongsAmong(const QStringList& paths, int limit) {
    // A file counts when its extension occurs anywhere in the pattern list.
    const QString patterns = kAudioPatterns.toUpper();
    QStringList kept;
    for (const QString& p : paths) {
        // The check comes before each path, so a limit of 0 or less keeps nothing.
        if (kept.size() >= limit) break;
        const QString name = QFileInfo(p).fileName();
        const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
        // A name without a dot is skipped. A trailing dot ("song.") leaves just "." and is
        // rejected by the size test. Example: "x.Flac" gives ".FLAC", which is found in "*.FLAC;".
        if (dot < 0) continue;
        const QString ext = name.mid(dot).toUpper();
        if (ext.size() > 1 && patterns.contains(ext)) kept << p;
    }
    return kept;
}
