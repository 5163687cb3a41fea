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

// True for the MIDI kinds (.mid, .midi, .rmi), which are rendered rather than decoded.
bool IsMidiName(const std::string& path);

} // namespace zez
