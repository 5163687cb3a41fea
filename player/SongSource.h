#pragma once
#include <string>
#include <vector>

namespace zez {

// What the user opened, turned into the audio files to try, in order: the file itself; for an
// M3U/M3U8 playlist its entries (relative ones against the list's folder; UTF-8 or GBK text); for
// a CUE sheet the audio file it describes. Kinds that cannot hold sound here (CD track shortcuts,
// the host player's own music and lyric files) give nothing. A name that does not exist as given
// is looked for in its folder among names in another encoding (GBK bytes from an old archive,
// shown with replacement characters or decoded from GBK).
std::vector<std::string> SongCandidates(const std::string& utf8Path);

// Whether the bytes of a file name read as `shown`: the name as UTF-8 text in which a replacement
// character (U+FFFD) stands for one or more bytes that are not UTF-8. Steps grow at most with the
// product of the two lengths; `budget` steps at most are spent (what is left stays in it), and a
// name not settled within them does not match.
bool MatchesShownName(const std::string& name, const std::string& shown, long& budget);

// True for the MIDI kinds (.mid, .midi, .rmi), which are rendered rather than decoded.
bool IsMidiName(const std::string& path);

} // namespace zez
