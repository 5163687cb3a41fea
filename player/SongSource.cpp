#include "player/SongSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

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

// One converter for a whole look-up: opening one costs more than converting a name.
class GbkDecoder {
public:
    GbkDecoder() : cd_(iconv_open("UTF-8", "GBK")) {}
    ~GbkDecoder() {
        if (cd_ != iconv_t(-1)) iconv_close(cd_);
    }
    GbkDecoder(const GbkDecoder&) = delete;
    GbkDecoder& operator=(const GbkDecoder&) = delete;

    // The UTF-8 text of GBK bytes; empty when they are not GBK.
    std::string operator()(const std::string& bytes) {
        if (cd_ == iconv_t(-1)) return {};
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(bytes.size() * 3 + 8, '\0');
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == size_t(-1)) return {};
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

const std::string kReplacement = "\xEF\xBF\xBD";

// Matching shown names: the steps one folder may take for all the entries of one look-up.
constexpr long kMatchStepsPerFolder = 1L << 24;
// Names of one folder that are not UTF-8 and are looked at; a folder holding more is cut short.
constexpr size_t kMaxOddNamesPerFolder = 1 << 16;

// Windows separators become ours. In a GBK name a backslash byte may be the second byte of a
// character, which stays when gbk is set.
std::string WithSlashes(std::string name, bool gbk) {
    for (size_t k = 0; k < name.size(); ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        if (gbk && c >= 0x81 && c <= 0xFE && k + 1 < name.size()) {
            const auto t = static_cast<unsigned char>(name[k + 1]);
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                ++k;
                continue;
            }
        }
        if (name[k] == '\\') name[k] = '/';
    }
    return name;
}

// A file's identity, so that one file named in several ways is read or offered once.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

bool IdOf(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// A list's text. Only a regular file is read (a pipe named like a list must not block the
// opening), and each file once per look-up, however many entries name it.
bool ReadSmallFile(const std::string& path, std::set<FileId>& read, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxListBytes ||
        !read.insert({st.st_dev, st.st_ino}).second) {
        ::close(fd);
        return false;
    }
    text.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (long(text.size()) > kMaxListBytes) break;
    }
    ::close(fd);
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

// One look-up of the songs a path means. Folders are read once, and what a list may cost is
// bounded per folder, so a list of thousands of entries naming missing files stays quick.
class SongFinder {
public:
    std::vector<std::string> Collect(const std::string& path) {
        Collect(path, 0);
        return std::move(out_);
    }

private:
    // A folder's names that are not UTF-8 (in the folder's order), what they read as in GBK, and
    // the matching steps still allowed there.
    struct OddNames {
        std::vector<std::string> names;
        std::unordered_map<std::string, size_t> byGbk; // the first name of each reading
        long steps = kMatchStepsPerFolder;
    };

    OddNames& NamesIn(const std::string& folder) {
        const auto [it, added] = folders_.try_emplace(folder);
        if (!added) return it->second;
        OddNames& odd = it->second;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return odd;
        while (const dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (IsUtf8(name)) continue;
            if (odd.names.size() == kMaxOddNamesPerFolder) break;
            const std::string text = gbk_(name);
            if (!text.empty()) odd.byGbk.try_emplace(text, odd.names.size());
            odd.names.push_back(std::move(name));
        }
        ::closedir(dir);
        return odd;
    }

    // The file as named, or the entry of its folder whose name in another encoding reads the same.
    std::string FindByName(const std::string& path) {
        if (path.empty() || Exists(path)) return path;
        const size_t slash = path.find_last_of('/');
        const std::string wanted = slash == std::string::npos ? path : path.substr(slash + 1);
        if (wanted.empty()) return path;
        OddNames& odd = NamesIn(Folder(path));
        size_t best = odd.names.size();
        if (const auto it = odd.byGbk.find(wanted); it != odd.byGbk.end()) best = it->second;
        // Only a name shown with a replacement character can read as one that is not UTF-8.
        if (wanted.find(kReplacement) != std::string::npos) {
            for (size_t k = 0; k < best && odd.steps > 0; ++k) {
                if (MatchesShownName(odd.names[k], wanted, odd.steps)) {
                    best = k;
                    break;
                }
            }
        }
        if (best == odd.names.size()) return path;
        return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + odd.names[best];
    }

    // The local files an entry of a list or sheet may mean: its bytes as they are (a GBK list
    // naming GBK-named files), and as UTF-8 text; Windows separators and relative names taken care
    // of.
    std::vector<std::string> EntryPaths(const std::string& entry, const std::string& listFolder) {
        std::string name = entry;
        if (name.compare(0, 7, "file://") == 0) {
            name.erase(0, 7);
        } else if (name.find("://") != std::string::npos) {
            return {}; // nothing is fetched from the network
        }
        if (name.empty()) return {};
        std::vector<std::string> forms{WithSlashes(name, false)};
        if (!IsUtf8(name)) {
            const std::string gbkBytes = WithSlashes(name, true);
            if (gbkBytes != forms[0]) forms.push_back(gbkBytes);
            const std::string text = gbk_(name);
            if (!text.empty()) forms.push_back(WithSlashes(text, false));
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

    void Offer(const std::string& path) {
        FileId id{};
        if (IdOf(path, id) ? offered_.insert(id).second
                           : std::find(out_.begin(), out_.end(), path) == out_.end())
            out_.push_back(path);
    }

    void Collect(const std::string& path, int depth) {
        const std::string found = FindByName(path);
        const std::string ext = LowerExtension(found);
        // CD track shortcuts point at a disc that is not here; the host player's own song and
        // lyric files are its business. None of them is a song to decode.
        if (ext == "cda" || ext == "ztm" || ext == "ztl" || ext == "lrc") return;
        if (!IsPlaylist(ext) && ext != "cue") {
            Offer(found);
            return;
        }
        std::string text;
        if (depth >= kMaxListDepth || !ReadSmallFile(found, listsRead_, text)) return;
        const std::string folder = Folder(found);
        for (const std::string& line : Lines(text)) {
            std::string entry;
            if (ext == "cue") {
                entry = CueFileName(line);
            } else if (!line.empty() && line[0] != '#') {
                entry = line;
            }
            if (entry.empty()) continue;
            // What a list names is taken as if opened itself: a list is followed, a kind that is no
            // song is left out.
            for (const std::string& candidate : EntryPaths(entry, folder))
                Collect(candidate, depth + 1);
            // The sheet's tracks all play from its first file: the song is that file, whole.
            if (ext == "cue" && !out_.empty()) break;
        }
    }

    std::vector<std::string> out_;
    std::set<FileId> offered_;
    std::set<FileId> listsRead_;
    std::map<std::string, OddNames> folders_;
    GbkDecoder gbk_;
};

} // namespace

bool MatchesShownName(const std::string& name, const std::string& shown, long& budget) {
    // Every byte of the name shows as three bytes at most.
    if (shown.size() > 3 * name.size()) return false;
    // The readings of the name so far: how much of shown each has covered (j), and whether its last
    // replacement character may take in the next undecodable byte too; kept as j * 2 + open, sorted.
    // Each byte of the name moves every reading on alike, so one pass over the name settles it.
    std::vector<size_t> ways{0}, next;
    for (size_t i = 0; i < name.size();) {
        budget -= long(ways.size()) + 1;
        if (budget < 0) return false;
        next.clear();
        const size_t n = Utf8SequenceAt(name, i);
        for (const size_t way : ways) {
            const size_t j = way / 2;
            if (n > 0) {
                if (shown.compare(j, n, name, i, n) == 0) next.push_back((j + n) * 2);
            } else {
                if (way % 2) next.push_back(way); // the open replacement character covers it too
                if (shown.compare(j, kReplacement.size(), kReplacement) == 0)
                    next.push_back((j + kReplacement.size()) * 2 + 1);
            }
        }
        i += n > 0 ? n : 1;
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty()) return false;
        ways.swap(next);
    }
    return std::any_of(ways.begin(), ways.end(), [&](size_t way) { return way / 2 == shown.size(); });
}

std::vector<std::string> SongCandidates(const std::string& utf8Path) {
    if (utf8Path.empty()) return {};
    return SongFinder().Collect(utf8Path);
}

bool IsMidiName(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == "mid" || ext == "midi" || ext == "rmi";
}

} // namespace zez
