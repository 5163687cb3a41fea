// Start to visible, as the user sees it: the time from starting a process to its window being mapped
// on an X display, for the program (build/bin/vorntone, run from a program folder of its own with the
// ring service behind it) against a minimal Qt window of the same size, in alternating runs; and the
// program's memory: when its window is mapped, and at rest (its own and its web engine processes').
//
//   bench_visible [runs]            (default 7; starts Xvfb on a free display unless DISPLAY is set)
//   bench_visible minimal           the minimal window (the child of a run)
#include <QApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Resident memory of a process in MiB (0 when gone).
double RssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Every process under pid (its children, theirs, ...), not pid itself.
std::vector<pid_t> Descendants(pid_t pid) {
    std::map<pid_t, pid_t> parent;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t p = std::atoi(e->d_name);
            if (p <= 0) continue;
            std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
            std::string stat;
            std::getline(in, stat);
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state;
            pid_t pp;
            rest >> state >> pp;
            parent[p] = pp;
        }
        closedir(d);
    }
    std::vector<pid_t> out;
    for (const auto& [p, pp] : parent) {
        for (pid_t up = pp; up > 1; up = parent.count(up) ? parent[up] : 0)
            if (up == pid) {
                out.push_back(p);
                break;
            }
    }
    return out;
}

struct Run {
    double visibleMs = 0;
    double rssAtMap = 0;  // the main process when its window was mapped
    double rssAtRest = 0; // the main process some seconds later
    double helpers = 0;   // its descendants at rest (the web engine's processes)
};

// Starts argv, waits for a top-level window to be mapped, measures, ends the process group. A run
// that shows no window within 30 s counts as failed (visibleMs 0).
Run StartOnce(Display* x, const std::vector<std::string>& argv, const std::string& dir, int restSeconds) {
    Window root = DefaultRootWindow(x);
    while (XPending(x)) {
        XEvent e;
        XNextEvent(x, &e);
    }
    Run r;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Shared memory of its own: a program of another test or user on this machine, found through
        // the single-instance mapping, would otherwise take the start over.
        if (unshare(CLONE_NEWNS) == 0) {
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
            mount("tmpfs", "/dev/shm", "tmpfs", 0, nullptr);
        }
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    bool mapped = false;
    while (!mapped && Clock::now() - t0 < std::chrono::seconds(30)) {
        if (!XPending(x)) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(x), &fds);
            timeval tv{0, 100000};
            select(ConnectionNumber(x) + 1, &fds, nullptr, nullptr, &tv);
            continue;
        }
        XEvent e;
        XNextEvent(x, &e);
        mapped = e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect;
    }
    r.visibleMs = mapped ? Ms(Clock::now() - t0) : 0;
    r.rssAtMap = RssMiB(pid);
    std::this_thread::sleep_for(std::chrono::seconds(restSeconds));
    r.rssAtRest = RssMiB(pid);
    for (pid_t p : Descendants(pid))
        r.helpers += RssMiB(p);
    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The web engine's processes follow their parent; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(-pid, SIGKILL);
    return r;
}

std::string Self() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string Run_(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

int Parent(int runs) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string bin = std::string(VT_PROGRAM_DIR);
    char tmpl[] = "/tmp/vt-visible-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // A program folder of its own: the program resolves its folder from its executable, so the
    // executable is a copy and everything else a link.
    Run_("cp '" + bin + "/vorntone' '" + dir + "/vorntone'");
    for (const char* name : {"libZEZadede.so", "libVornBrowser.so", "AudioPlugins", "SkinRes.skn", "Skins",
                             "Vorn", "vorntone.png", "vorntone-16.png"})
        Run_("ln -s '" + bin + "/" + name + "' '" + dir + "/" + name + "'");
    // The ring service behind the side pages, as scripts/run.sh starts it.
    const std::string data = dir + "/service";
    mkdir(data.c_str(), 0755);
    const pid_t service = fork();
    if (service == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string exe = bin + "/vorntone-ringservice", portFile = data + "/port";
        execl(exe.c_str(), exe.c_str(), "--data", data.c_str(), "--port", "0", "--port-file",
              portFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string port;
    for (int i = 0; i < 100 && port.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream in(data + "/port");
        std::getline(in, port);
    }
    if (!port.empty()) {
        const std::string base = "http://127.0.0.1:" + port;
        std::ofstream ini(dir + "/optionv5.ini");
        ini << "[Klingmo]\nRecommand=" << base << "/rings/recommended.txt\nPinda=" << base << "/pinda\n";
    } else {
        std::fprintf(stderr, "the ring service did not start; the side pages will fail to load\n");
    }

    pid_t xvfb = 0;
    if (!getenv("DISPLAY")) {
        for (int n = 47; n < 60 && !xvfb; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) continue;
            const std::string display = ":" + std::to_string(n);
            xvfb = fork();
            if (xvfb == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                       "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            setenv("DISPLAY", display.c_str(), 1);
            for (int i = 0; i < 50 && access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    Display* x = nullptr;
    for (int i = 0; i < 50 && !x; ++i) {
        x = XOpenDisplay(nullptr);
        if (!x) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!x) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::vector<std::string> minimal{Self(), "minimal"};
    const std::vector<std::string> program{dir + "/vorntone"};
    std::printf("%-4s %10s %10s %7s %10s %10s %10s\n", "run", "minimal", "vorntone", "ratio", "RSS@map",
                "RSS@rest", "web procs");
    // One unmeasured start of each fills the page cache and the font cache.
    StartOnce(x, minimal, dir, 0);
    StartOnce(x, program, dir, 2);
    std::vector<double> plain, main, ratio, atMap, atRest, helpers;
    for (int i = 0; i < runs; ++i) {
        Run a, b;
        if (i % 2 == 0) {
            a = StartOnce(x, minimal, dir, 0);
            b = StartOnce(x, program, dir, 4);
        } else {
            b = StartOnce(x, program, dir, 4);
            a = StartOnce(x, minimal, dir, 0);
        }
        if (a.visibleMs <= 0 || b.visibleMs <= 0) {
            std::printf("%-4d no window within 30 s (%s); pair left out\n", i + 1,
                        a.visibleMs <= 0 ? "minimal" : "vorntone");
            continue;
        }
        plain.push_back(a.visibleMs);
        main.push_back(b.visibleMs);
        ratio.push_back(b.visibleMs / a.visibleMs);
        atMap.push_back(b.rssAtMap);
        atRest.push_back(b.rssAtRest);
        helpers.push_back(b.helpers);
        std::printf("%-4d %8.1f ms %8.1f ms %7.2f %6.1f MiB %6.1f MiB %6.1f MiB\n", i + 1, a.visibleMs,
                    b.visibleMs, b.visibleMs / a.visibleMs, b.rssAtMap, b.rssAtRest, b.helpers);
        std::fflush(stdout);
    }
    std::printf("median of %d: minimal %.1f ms, vorntone %.1f ms, ratio of medians %.2f, median ratio %.2f "
                "(goal <= 2.5); vorntone's memory: %.1f MiB when mapped, %.1f MiB at rest, web engine "
                "processes %.1f MiB; load average %s",
                runs, Median(plain), Median(main), Median(main) / Median(plain), Median(ratio), Median(atMap),
                Median(atRest), Median(helpers), Run_("cut -d' ' -f1-3 /proc/loadavg").c_str());
    XCloseDisplay(x);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    Run_("rm -rf '" + dir + "'");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "minimal") == 0) {
        QApplication app(argc, argv);
        QWidget w;
        w.resize(703, 493);
        w.show();
        return app.exec();
    }
    return Parent(argc > 1 ? std::max(1, std::atoi(argv[1])) : 7);
}
