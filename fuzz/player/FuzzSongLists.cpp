// The playlist and sheet reader over a private folder holding a few songs (some named in GBK, one
// name a long run of bytes that are not UTF-8), lists naming lists, a pipe and a folder named like
// songs. The input is one list: its first byte picks the kind (M3U, M3U8, CUE), the rest is its
// text. Inputs that name places outside the folder themselves (absolute names, "..") are passed
// over; for all others these fail: a file access outside the folder, any write or change there, and
// an offered song that is missing, outside the folder, a list, or offered twice.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/SongSource.h"

namespace {

// Holds the link-free path of the private folder. It stays empty until the first input, which is
// how LLVMFuzzerTestOneInput knows it must still build the folder.
std::string g_folder;
// True only while SongCandidates runs, so the harness's own setup, snapshots and cleanup pass
// through the wrappers unchecked.
bool g_watching = false;
// The thread that calls SongCandidates; calls from any other thread are not checked, even while
// watching.
pthread_t g_reader;

// Writes the reason to stderr and aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_song_lists: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool Watched() {
    return g_watching && pthread_equal(pthread_self(), g_reader);
}

// Whether an absolute path, its "." and ".." taken by name (the folder holds no links), lies in the
// folder.
bool InsideFolder(const std::string& path) {
    // A relative or empty path counts as outside, because only a path that starts at the root can
    // be judged from its text.
    if (path.empty() || path[0] != '/') return false;
    std::vector<std::string> parts;
    // Walks each component between slashes. After the last one, start ends at path.size() + 1, and
    // a trailing slash gives an empty part that is skipped. For example, "/a/b/../c" gives the
    // parts a and c.
    for (size_t start = 1; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root would climb above "/", so the path is judged outside rather than
            // clamped.
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string& part : parts)
        normal += "/" + part;
    // This is a prefix match followed by a check for the end or a slash. With the folder "/tmp/x",
    // the paths "/tmp/x" and "/tmp/x/a" are inside, but "/tmp/x2" is not.
    return normal.compare(0, g_folder.size(), g_folder) == 0 &&
           (normal.size() == g_folder.size() || normal[g_folder.size()] == '/');
}

void CheckRead(const char* call, const char* path) {
    // A null path is reported as "(null)" and judged outside.
    if (Watched() && !InsideFolder(path ? path : ""))
        Fail(call, std::string("outside the folder: ") + (path ? path : "(null)"));
}

void CheckNoChange(const char* call, const char* path) {
    // Any call that could create, remove or alter an entry fails while watching, wherever its path
    // points, including inside the folder.
    if (Watched()) Fail(call, std::string("the reader changes files: ") + (path ? path : "(null)"));
}

void CheckOpenFlags(const char* call, const char* path, int flags) {
    CheckRead(call, path);
    // O_ACCMODE isolates the access bits, so O_WRONLY and O_RDWR both fail, as does any flag that
    // creates, empties or appends.
    if (Watched() && ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND))))
        Fail(call, std::string("opened for writing: ") + path);
}

void CheckMode(const char* call, const char* path, const char* mode) {
    CheckRead(call, path);
    // A mode that holds w, a or + writes or updates, while "r" and "rb" pass.
    if (Watched() && std::string(mode).find_first_of("wa+") != std::string::npos)
        Fail(call, std::string("opened for writing: ") + path);
}

} // namespace

// Every call the reader could make to the file system comes here first (the build wraps them).
extern "C" {
// Each __real_ name reaches the original function, and each __wrap_ function below checks its call
// and then forwards every argument unchanged.
int __real_open(const char*, int, ...);
int __real_open64(const char*, int, ...);
int __real_openat(int, const char*, int, ...);
int __real_openat64(int, const char*, int, ...);
FILE* __real_fopen(const char*, const char*);
FILE* __real_fopen64(const char*, const char*);
FILE* __real_freopen(const char*, const char*, FILE*);
DIR* __real_opendir(const char*);
int __real_stat(const char*, struct stat*);
int __real_stat64(const char*, struct stat64*);
int __real_lstat(const char*, struct stat*);
int __real_lstat64(const char*, struct stat64*);
int __real_access(const char*, int);
int __real_creat(const char*, mode_t);
int __real_creat64(const char*, mode_t);
int __real_mkdir(const char*, mode_t);
int __real_rmdir(const char*);
int __real_unlink(const char*);
int __real_unlinkat(int, const char*, int);
int __real_rename(const char*, const char*);
int __real_renameat(int, const char*, int, const char*);
int __real_remove(const char*);
int __real_truncate(const char*, off_t);
int __real_symlink(const char*, const char*);
int __real_link(const char*, const char*);
int __real_chmod(const char*, mode_t);
int __real_mkfifo(const char*, mode_t);

// open takes a third argument only when O_CREAT is set, so the mode is read from the variable
// arguments only in that case; otherwise 0 is forwarded.
#define VT_MODE_ARG(flags, mode)                                                                             \
    mode_t mode = 0;                                                                                         \
    if ((flags)&O_CREAT) {                                                                                   \
        va_list ap;                                                                                          \
        va_start(ap, flags);                                                                                 \
        mode = static_cast<mode_t>(va_arg(ap, int));                                                         \
        va_end(ap);                                                                                          \
    }

int __wrap_open(const char* path, int flags, ...) {
    VT_MODE_ARG(flags, mode)
    CheckOpenFlags("open", path, flags);
    return __real_open(path, flags, mode);
}
int __wrap_open64(const char* path, int flags, ...) {
    VT_MODE_ARG(flags, mode)
    CheckOpenFlags("open64", path, flags);
    return __real_open64(path, flags, mode);
}
int __wrap_openat(int dir, const char* path, int flags, ...) {
    // A path given relative to a folder descriptor cannot be judged from its text, so any such
    // call fails while watching.
    VT_MODE_ARG(flags, mode)
    if (Watched()) Fail("openat", path); // the reader names whole paths
    return __real_openat(dir, path, flags, mode);
}
int __wrap_openat64(int dir, const char* path, int flags, ...) {
    VT_MODE_ARG(flags, mode)
    if (Watched()) Fail("openat64", path);
    return __real_openat64(dir, path, flags, mode);
}
FILE* __wrap_fopen(const char* path, const char* mode) {
    CheckMode("fopen", path, mode);
    return __real_fopen(path, mode);
}
FILE* __wrap_fopen64(const char* path, const char* mode) {
    CheckMode("fopen64", path, mode);
    return __real_fopen64(path, mode);
}
FILE* __wrap_freopen(const char* path, const char* mode, FILE* f) {
    // This counts as a change whatever its mode is, so any freopen by the reader fails.
    CheckNoChange("freopen", path);
    return __real_freopen(path, mode, f);
}
DIR* __wrap_opendir(const char* path) {
    CheckRead("opendir", path);
    return __real_opendir(path);
}
int __wrap_stat(const char* path, struct stat* st) {
    CheckRead("stat", path);
    return __real_stat(path, st);
}
int __wrap_stat64(const char* path, struct stat64* st) {
    CheckRead("stat64", path);
    return __real_stat64(path, st);
}
int __wrap_lstat(const char* path, struct stat* st) {
    CheckRead("lstat", path);
    return __real_lstat(path, st);
}
int __wrap_lstat64(const char* path, struct stat64* st) {
    CheckRead("lstat64", path);
    return __real_lstat64(path, st);
}
int __wrap_access(const char* path, int how) {
    CheckRead("access", path);
    return __real_access(path, how);
}
int __wrap_creat(const char* path, mode_t mode) {
    CheckNoChange("creat", path);
    return __real_creat(path, mode);
}
int __wrap_creat64(const char* path, mode_t mode) {
    CheckNoChange("creat64", path);
    return __real_creat64(path, mode);
}
int __wrap_mkdir(const char* path, mode_t mode) {
    CheckNoChange("mkdir", path);
    return __real_mkdir(path, mode);
}
int __wrap_rmdir(const char* path) {
    CheckNoChange("rmdir", path);
    return __real_rmdir(path);
}
int __wrap_unlink(const char* path) {
    CheckNoChange("unlink", path);
    return __real_unlink(path);
}
int __wrap_unlinkat(int dir, const char* path, int flags) {
    CheckNoChange("unlinkat", path);
    return __real_unlinkat(dir, path, flags);
}
int __wrap_rename(const char* from, const char* to) {
    // Only the source path goes into the report; the call fails while watching either way.
    CheckNoChange("rename", from);
    return __real_rename(from, to);
}
int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to) {
    CheckNoChange("renameat", from);
    return __real_renameat(fromDir, from, toDir, to);
}
int __wrap_remove(const char* path) {
    CheckNoChange("remove", path);
    return __real_remove(path);
}
int __wrap_truncate(const char* path, off_t size) {
    CheckNoChange("truncate", path);
    return __real_truncate(path, size);
}
int __wrap_symlink(const char* target, const char* path) {
    // The report names the path of the new link, not its target.
    CheckNoChange("symlink", path);
    return __real_symlink(target, path);
}
int __wrap_link(const char* target, const char* path) {
    CheckNoChange("link", path);
    return __real_link(target, path);
}
int __wrap_chmod(const char* path, mode_t mode) {
    CheckNoChange("chmod", path);
    return __real_chmod(path, mode);
}
int __wrap_mkfifo(const char* path, mode_t mode) {
    CheckNoChange("mkfifo", path);
    return __real_mkfifo(path, mode);
}
} // extern "C"

namespace {

void WriteFile(const std::string& name, const std::string& bytes) {
    // Names are relative to the folder and may include the subfolder, as in "sub/track.wav". A
    // failure to open, to write fully or to close aborts the run as a setup fault.
    const std::string path = g_folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        Fail("setting up", path);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

void RemoveFolder() {
    // Registered with atexit; errors are ignored, so a folder that is only partly removed never
    // disturbs the exit.
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// The private folder, made once per process.
void MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty, otherwise /tmp; mkdtemp replaces the six X's
    // with a unique name and creates the folder for the owner only.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vt-fuzz-lists-XXXXXX";
    char real[PATH_MAX];
    // realpath resolves any links in the temporary location, so g_folder matches the link-free
    // paths that InsideFolder compares by text.
    if (!mkdtemp(pattern.data()) || !realpath(pattern.c_str(), real)) Fail("setting up", pattern);
    g_folder = real;
    std::atexit(RemoveFolder);
    // All the audio files share one short body that starts with an ID3 marker; they differ only in
    // their names.
    const std::string mp3 = "ID3\x03" + std::string(60, '\0');
    WriteFile("song.mp3", mp3);
    WriteFile("中文歌.mp3", mp3);
    WriteFile("\xD6\xD0\xCE\xC4\xB8\xE8.mp3", mp3);          // "中文歌" in GBK
    WriteFile("\x95\x5C.mp3", mp3);                          // "昞": its second byte is a backslash
    WriteFile(Repeat("\xD6\xD0\xCE\xC4", 24) + ".mp3", mp3); // 96 bytes that are not UTF-8
    WriteFile("\xC4\xE3\xBA\xC3.wav", "RIFF");               // "你好"
    WriteFile("album.cue", "FILE \"\xD6\xD0\xCE\xC4\xB8\xE8.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n");
    // loop.m3u names itself, the list under test, a list in the subfolder and a song, so a reader
    // that follows lists must stop on cycles and offer only the song.
    WriteFile("loop.m3u", "#EXTM3U\nloop.m3u\nlist.m3u\nsub/inner.m3u8\nsong.mp3\n");
    // These extensions are in the set that the final check never accepts as songs.
    WriteFile("track01.cda", "RIFF");
    WriteFile("song.ztm", "x");
    WriteFile("words.lrc", "[00:01.00]x\n");
    // dir.mp3 is a folder with a song's extension. pipe.m3u is a named pipe, and opening it for
    // reading blocks while no writer exists.
    if (mkdir((g_folder + "/dir.mp3").c_str(), 0755) != 0 || mkdir((g_folder + "/sub").c_str(), 0755) != 0 ||
        mkfifo((g_folder + "/pipe.m3u").c_str(), 0644) != 0)
        Fail("setting up", g_folder);
    WriteFile("sub/track.wav", "RIFF");
    WriteFile("sub/\xB8\xE8.ogg", "OggS"); // "歌" in GBK
    // This list names in UTF-8 the file created above under its GBK name, and it reaches
    // "../song.mp3", the same file that loop.m3u names directly, so following both lists must
    // still offer it only once.
    WriteFile("sub/inner.m3u8", "track.wav\n歌.ogg\n../song.mp3\n");
    // Names the file without quotes, in contrast to album.cue.
    WriteFile("sub/more.cue", "FILE track.wav WAVE\n");
}

// Whether the list text itself names a place outside the folder: an absolute name (after a line
// start, a blank, a quote, a byte-order mark or "file://") or a "..".
bool NamesOutside(const std::string& text) {
    // Any ".." counts, even inside a longer name, so the check can skip some inputs that stay
    // inside the folder.
    if (text.find("..") != std::string::npos) return true;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both kinds of slash are tested, so names written with backslashes are judged the same
        // way.
        if (text[i] != '/' && text[i] != '\\') continue;
        if (i == 0) return true;
        const char before = text[i - 1];
        if (before == '\n' || before == '\r' || before == ' ' || before == '\t' || before == '"' ||
            before == '/' || before == '\xBF')
            return true;
    }
    return false;
}

// Holds what Snapshot records for each path. Two snapshots differ when any entry's size, type and
// permission bits, or modification time to the nanosecond changes; access times are not recorded,
// so reads alone are not a change.
struct Entry {
    off_t size;
    mode_t mode;
    time_t mtime;
    long mtimeNs;
    bool operator==(const Entry& o) const {
        return size == o.size && mode == o.mode && mtime == o.mtime && mtimeNs == o.mtimeNs;
    }
};

void Snapshot(const std::string& folder, std::map<std::string, Entry>& out) {
    // The opendir and lstat calls here go through the wrappers, but they run outside the watch
    // window. A folder that cannot be opened adds nothing.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // lstat records links as they are rather than following them, and entries it cannot read
        // are skipped.
        if (lstat(path.c_str(), &st) != 0) continue;
        out[path] = {st.st_size, st.st_mode, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        // Only real directories are entered, because lstat never reports a link as a directory.
        if (S_ISDIR(st.st_mode)) Snapshot(path, out);
    }
    closedir(dir);
}

std::string LowerExtension(const std::string& path) {
    // For the absolute paths checked here, this returns the lowercased text after the last dot of
    // the last component, or empty when the only dot is in a folder name. For example,
    // "/f/Song.MP3" gives "mp3" and "/f/a.b/song" gives "".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < slash) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The folder is built on the first call, even for an empty input, and every later input reuses
    // it.
    if (g_folder.empty()) MakeFolder();
    // An empty input has no byte to choose the kind.
    if (size == 0) return 0;
    static const char* const kNames[] = {"list.m3u", "list.m3u8", "list.cue"};
    // The first byte chooses the name, and the name's extension tells the reader the kind. For
    // example, byte 0x04 gives 4 % 3 = 1, which is list.m3u8.
    const std::string name = kNames[data[0] % 3];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Inputs are skipped before anything is written, so a skipped input changes nothing on disk.
    if (NamesOutside(text)) return 0;
    for (const char* other : kNames)
        if (name != other) std::remove((g_folder + "/" + other).c_str());
    WriteFile(name, text);

    std::map<std::string, Entry> before, after;
    // This first snapshot is taken after the list is written, so the harness's own write does not
    // count as a change.
    Snapshot(g_folder, before);
    // The thread is stored before watching is switched on, so a wrapper that sees the flag set
    // compares against the right thread.
    g_reader = pthread_self();
    g_watching = true;
    const std::vector<std::string> songs = zez::SongCandidates(g_folder + "/" + name);
    g_watching = false;
    Snapshot(g_folder, after);
    if (before != after) Fail("the folder changed", g_folder);

    // Songs are told apart by device and inode, so two names for one file, such as
    // ".../sub/../song.mp3" and ".../song.mp3", count as the same song.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& song : songs) {
        // This check comes first, so the stat below only touches paths inside the folder; watching
        // is already off at this point.
        if (!InsideFolder(song)) Fail("offered a song outside the folder", song);
        struct stat st {};
        if (stat(song.c_str(), &st) != 0) Fail("offered a missing song", song);
        if (!seen.insert({st.st_dev, st.st_ino}).second) Fail("offered a song twice", song);
        const std::string ext = LowerExtension(song);
        // The comparison uses the lowercased extension, so "X.M3U" fails just as "x.m3u" does.
        for (const char* never : {"m3u", "m3u8", "cue", "cda", "ztm", "ztl", "lrc"})
            if (ext == never) Fail("offered what is no song", song);
    }
    return 0;
}
