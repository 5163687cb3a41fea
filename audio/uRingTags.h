#pragma once
#include <QString>

// The name a ring shows on a phone: read from the song's own tags (never written), else taken
// from its file name.
struct TRingName {
    QString Title;  // "<song> (铃声)"
    QString Artist; // may be empty
};

// The song's title and artist tags; without a title, the file name split as "Singer - Song"
// (a name without a dash is all song).
TRingName RingNameOfSong(const QString& songFile);

// Writes the name into an MP3 ring as an ID3v2 tag. False when the file cannot be tagged.
bool WriteMp3RingTags(const QString& mp3File, const QString& title, const QString& artist);
