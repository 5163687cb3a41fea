/*
 * Reads a song's title and artist through TagLib on a read-only stream, falling back to its file
 * name split at the first dash, and adds a fixed suffix to make a ring's name; writes such a name
 * into an MP3 ring as an ID3v2.4 tag.
 */
#include "audio/uRingTags.h"

#include <QFileInfo>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tstring.h>

namespace {

QString FromTagLib(const TagLib::String& s) {
    // to8Bit(true) yields UTF-8, which QString::fromStdString expects, so non-ASCII names survive.
    return QString::fromStdString(s.to8Bit(true)).trimmed();
}

TagLib::String ToTagLib(const QString& s) {
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

} // namespace

TRingName RingNameOfSong(const QString& songFile) {
    QString title, artist;
    {
        // Opened read-only through a stream of our own: TagLib cannot write to the song.
        const QByteArray path = QFile::encodeName(songFile);
        TagLib::FileStream stream(path.constData(), true);
        if (stream.isOpen()) {
            const TagLib::FileRef ref(&stream, false);
            if (!ref.isNull() && ref.tag()) {
                title = FromTagLib(ref.tag()->title());
                artist = FromTagLib(ref.tag()->artist());
            }
        }
    }
    if (title.isEmpty()) {
        const QString base = QFileInfo(songFile).completeBaseName();
        const int dash = base.indexOf(QLatin1Char('-'));
        // Both sides must be non-empty: "Singer - Song" gives artist "Singer" and title "Song";
        // "-Song" or "Singer-" stay whole as the title.
        if (dash > 0 && dash + 1 < base.size()) {
            if (artist.isEmpty()) artist = base.left(dash).trimmed();
            title = base.mid(dash + 1).trimmed();
        }
        if (title.isEmpty()) title = base.trimmed();
    }
    TRingName name;
    if (!title.isEmpty()) name.Title = title + QStringLiteral(u" (铃声)");
    name.Artist = artist;
    return name;
}

bool WriteMp3RingTags(const QString& mp3File, const QString& title, const QString& artist) {
    const QByteArray path = QFile::encodeName(mp3File);
    TagLib::MPEG::File file(path.constData(), false);
    if (!file.isValid() || file.readOnly()) return false;
    // Passing true creates the ID3v2 tag when the file has none, so tag is not null.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    tag->setTitle(ToTagLib(title));
    tag->setArtist(ToTagLib(artist));
    // Saves only the ID3v2 tag, stripping no other tags already in the file.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}
