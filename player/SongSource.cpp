#include "player/SongSource.h"

#include <dirent.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zez {
namespace {

// A playlist or sheet larger than this is no playlist anyone wrote.
constexpr long kMaxListBytes = 1 << 20;
// Lists naming lists: followed this deep, so a list naming itself ends.
constexpr int kMaxListDepth = 2;

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    if (n == 2 && c < 0xC2) return 0; // overlong
    return n;
}

bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string GbkToUtf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1)) return {};
    std::string out(bytes.size() * 3 / 2 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
}

// Whether a name's bytes, shown as UTF-8 with replacement characters for what is not UTF-8, read
// as wanted. A replacement character stands for one or more bytes that are not UTF-8.
bool MatchesShownName(const std::string& name, size_t i, const std::string& wanted, size_t j) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    while (i < name.size() && j < wanted.size()) {
        const size_t n = Utf8SequenceAt(name, i);
        if (n > 0) {
            if (wanted.compare(j, n, name, i, n) != 0) return false;
            i += n;
            j += n;
            continue;
        }
        if (wanted.compare(j, kReplacement.size(), kReplacement) != 0) return false;
        j += kReplacement.size();
        ++i;
        for (;;) {
            if (MatchesShownName(name, i, wanted, j)) return true;
            if (i >= name.size() || Utf8SequenceAt(name, i) != 0) return false;
            ++i; // the same replacement covers this undecodable byte too
        }
    }
    return i == name.size() && j == wanted.size();
}

// The file as named, or the entry of its folder whose name in another encoding reads the same.
std::string FindByName(const std::string& path) {
    if (path.empty() || Exists(path)) return path;
    const size_t slash = path.find_last_of('/');
    const std::string folder = Folder(path);
    const std::string wanted = slash == std::string::npos ? path : path.substr(slash + 1);
    if (wanted.empty()) return path;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return path;
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsUtf8(name)) continue;
        if (GbkToUtf8(name) == wanted || MatchesShownName(name, 0, wanted, 0)) {
            found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
            break;
        }
    }
    ::closedir(dir);
    return found.empty() ? path : found;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    text.clear();
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        if (long(text.size()) > kMaxListBytes) break;
    }
    std::fclose(f);
    if (long(text.size()) > kMaxListBytes) return false;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t");
        lines.push_back(first == std::string::npos ? std::string() : line.substr(first, last - first + 1));
        start = end + 1;
    }
    return lines;
}

// The local files an entry of a list or sheet may mean: its bytes as they are (a GBK list naming
// GBK-named files), and as UTF-8 text; Windows separators and relative names taken care of.
std::vector<std::string> EntryPaths(const std::string& entry, const std::string& listFolder) {
    std::string name = entry;
    if (name.compare(0, 7, "file://") == 0) {
        name.erase(0, 7);
    } else if (name.find("://") != std::string::npos) {
        return {}; // nothing is fetched from the network
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return {};
    std::vector<std::string> forms{name};
    if (!IsUtf8(name)) {
        const std::string text = GbkToUtf8(name);
        if (!text.empty()) forms.push_back(text);
    }
    std::vector<std::string> paths;
    for (const std::string& form : forms) {
        const std::string path = form[0] == '/' ? form : listFolder + "/" + form;
        const std::string found = FindByName(path);
        if (Exists(found) && std::find(paths.begin(), paths.end(), found) == paths.end())
            paths.push_back(found);
    }
    return paths;
}

// The name in a CUE sheet's FILE line: quoted, or up to the type word.
std::string CueFileName(const std::string& line) {
    if (line.size() < 5 || strncasecmp(line.c_str(), "FILE", 4) != 0 || (line[4] != ' ' && line[4] != '\t'))
        return {};
    std::string rest = line.substr(5);
    rest.erase(0, rest.find_first_not_of(" \t"));
    if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        return close == std::string::npos ? rest.substr(1) : rest.substr(1, close - 1);
    }
    const size_t space = rest.find_last_of(" \t");
    return space == std::string::npos ? rest : rest.substr(0, space);
}

bool IsPlaylist(const std::string& ext) {
    return ext == "m3u" || ext == "m3u8";
}

void Collect(const std::string& path, int depth, std::vector<std::string>& out) {
    const std::string found = FindByName(path);
    const std::string ext = LowerExtension(found);
    // CD track shortcuts point at a disc that is not here; the host player's own song and lyric
    // files are its business. None of them is a song to decode.
    if (ext == "cda" || ext == "ztm" || ext == "ztl" || ext == "lrc") return;
    if (!IsPlaylist(ext) && ext != "cue") {
        out.push_back(found);
        return;
    }
    std::string text;
    if (depth >= kMaxListDepth || !ReadSmallFile(found, text)) return;
    const std::string folder = Folder(found);
    for (const std::string& line : Lines(text)) {
        std::string entry;
        if (ext == "cue") {
            entry = CueFileName(line);
        } else if (!line.empty() && line[0] != '#') {
            entry = line;
        }
        if (entry.empty()) continue;
        for (const std::string& candidate : EntryPaths(entry, folder)) {
            if (IsPlaylist(LowerExtension(candidate)) || LowerExtension(candidate) == "cue")
                Collect(candidate, depth + 1, out);
            else if (std::find(out.begin(), out.end(), candidate) == out.end())
                out.push_back(candidate);
        }
        // The sheet's tracks all play from its first file: the song is that file, whole.
        if (ext == "cue" && !out.empty()) break;
    }
}

} // namespace

std::vector<std::string> SongCandidates(const std::string& utf8Path) {
    std::vector<std::string> out;
    if (!utf8Path.empty()) Collect(utf8Path, 0, out);
    return out;
}

bool IsMidiName(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == "mid" || ext == "midi" || ext == "rmi";
}

} // namespace zez
