#!/usr/bin/python3
"""The running program as a screen reader sees it, over AT-SPI.

Starts an X server (Xvfb) and a private session bus with the accessibility bus on it, runs the
program from a copy of its folder, and then, through pyatspi as Orca would:
  - reads the window's tree: every command is a named, focusable object of its role;
  - presses Tab and hears the focus land on the first command;
  - presses 添加歌曲 through its action, and sees the song dialog come up.

Exit 0 when all of that holds, 1 when something does not, 77 (skipped) when this machine cannot
run a session bus, the accessibility bus or pyatspi.

    atspi_screen_reader.py PROGRAM_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77

COMMANDS = [
    # (name, acceptable roles)
    ("添加歌曲", {"push button"}),
    ("播放歌曲", {"toggle button", "push button"}),
    ("保存铃声", {"push button", "push button menu", "menu button"}),
    ("搜索铃声", {"push button"}),
    ("帮助", {"push button"}),
    ("设置起点", {"push button"}),
    ("设置终点", {"push button"}),
    ("试听铃声", {"push button"}),
    ("推荐片段", {"push button"}),
    ("曲首淡入", {"check box"}),
    ("曲尾淡出", {"check box"}),
    ("对齐节拍", {"check box"}),
    ("保存并发送到手机", {"push button"}),
    ("试听其他人制作的铃声", {"link"}),
    ("铃声片段", {"slider"}),
    ("起点分钟", {"spin button"}),
    ("起点秒", {"spin button"}),
    ("终点分钟", {"spin button"}),
    ("终点秒", {"spin button"}),
    ("关闭", {"push button"}),
]


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


def free_display():
    for n in range(47, 99):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    return None


def outer(program_dir):
    """Starts the X server and the private session bus, and runs the checks inside the bus."""
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            skip("%s is not installed" % tool)
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("at-spi2-core (the accessibility bus) is not installed")
    try:
        import pyatspi  # noqa: F401
    except Exception as e:  # pragma: no cover
        skip("python3-pyatspi cannot be imported: %s" % e)
    display = free_display()
    if display is None:
        skip("no free X display number")
    # -noreset: when a program's last connection closes the server would reset, and the next
    # program started meanwhile could not connect.
    xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                break
            if xvfb.poll() is not None:
                skip("the X server did not start")
            time.sleep(0.05)
        # The window speaks Chinese, the names this script listens for, whatever the caller's locale.
        env = dict(os.environ, DISPLAY=":%d" % display, LANG="zh_CN.UTF-8")
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        try:
            result = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                     "--inner", program_dir], env=env, timeout=150)
        except subprocess.TimeoutExpired:
            print("FAILED: the checks did not finish in time")
            return 1
        return result.returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


def program_copy(program_dir, into):
    """The program in a folder of its own: it writes its files beside its executable."""
    shutil.copy2(os.path.join(program_dir, "vorntone"), os.path.join(into, "vorntone"))
    for name in os.listdir(program_dir):
        if name in ("vorntone", "optionv5.ini", "klingmo.dat", "Ring", "ringservice-data"):
            continue
        os.symlink(os.path.join(program_dir, name), os.path.join(into, name))
    return os.path.join(into, "vorntone")


def wait_for(predicate, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def inner(program_dir):
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        skip("no session bus could start")
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    if launcher.poll() is not None:
        skip("the accessibility bus did not start")
    import pyatspi

    folder = tempfile.mkdtemp(prefix="vt-atspi-")
    exe = program_copy(program_dir, folder)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               SDL_AUDIODRIVER="dummy", QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu")
    program = subprocess.Popen([exe], cwd=folder, env=env)
    failures = []

    def check(ok, what):
        print(("ok     " if ok else "FAILED ") + what)
        if not ok:
            failures.append(what)

    def application():
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name and app.name.lower().startswith("vorntone"):
                    if any(w is not None and w.childCount > 0 for w in app):
                        return app
        except Exception:
            return None
        return None

    try:
        app = wait_for(application, 40, 0.25)
        if app is None:
            if program.poll() == 0:
                skip("another VornTone instance held the single-instance mapping, so this one stepped aside")
            check(False, "the program's window appears on the accessibility bus")
            return 1

        def walk(obj, out, depth=0):
            if obj is None or depth > 40:
                return
            out.append(obj)
            for i in range(obj.childCount):
                try:
                    walk(obj.getChildAtIndex(i), out, depth + 1)
                except Exception:
                    pass

        def objects():
            found = []
            walk(app, found)
            return found

        # 1. The tree as a screen reader reads it.
        everything = wait_for(lambda: [o for o in objects() if o.name == "关闭"] and objects(), 20)
        everything = everything or objects()
        if os.environ.get("VT_ATSPI_DUMP"):
            for o in everything:
                print("  %-16s %s" % (o.getRoleName(), o.name))
        for name, roles in COMMANDS:
            matches = [o for o in everything if o.name == name]
            check(bool(matches), "%s is in the tree" % name)
            if not matches:
                continue
            o = matches[0]
            role = o.getRoleName()
            check(role in roles, "%s reads as %s (%s)" % (name, "/".join(sorted(roles)), role))
            check(o.getState().contains(pyatspi.STATE_FOCUSABLE), "%s can take the focus" % name)
        info = [o for o in everything if o.getRoleName() in ("label", "static") and o.name == "未截取"]
        check(bool(info), "the length line is readable as text (未截取 before a song)")

        # 2. Tab: the focus is heard landing on the first command.
        heard = []

        def on_focus(event):
            if event.detail1:
                heard.append((event.source.name, event.source.getRoleName()))

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        window = [w for w in app if w is not None and w.childCount > 0][0]
        try:
            window.queryComponent().grabFocus()
        except Exception:
            pass
        if shutil.which("xdotool"):
            # Only the shown window: Qt's hidden client-leader window bears the program's name too,
            # and focusing it fails, leaving the window inactive (no focus is announced then).
            subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VornTone$", "windowfocus", "--sync"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        time.sleep(0.3)
        heard.clear()
        pyatspi.Registry.generateKeyboardEvent(0xFF09, None, pyatspi.KEY_SYM)  # Tab

        def pump():
            # Events reach this process while its main loop runs; the focused state is asked too.
            from gi.repository import GLib
            context = GLib.MainContext.default()
            while context.pending():
                context.iteration(False)
            if any(n == "添加歌曲" for n, _ in heard):
                return True
            for o in objects():
                if o.name == "添加歌曲" and o.getState().contains(pyatspi.STATE_FOCUSED):
                    heard.append((o.name, "focused state"))
                    return True
            return False

        check(bool(wait_for(pump, 10)), "after Tab the screen reader hears 添加歌曲 (heard %s)" % heard)
        pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")

        # 3. 添加歌曲 pressed through its action brings the song dialog up.
        windows_before = app.childCount
        buttons = [o for o in objects() if o.name == "添加歌曲" and o.getRoleName() == "push button"
                   and o.getState().contains(pyatspi.STATE_SHOWING)]
        check(bool(buttons), "a showing 添加歌曲 button")
        if buttons:
            action = buttons[0].queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            check("Press" in names, "添加歌曲 offers Press (%s)" % names)
            if "Press" in names:
                action.doAction(names.index("Press"))

            def dialog():
                for w in app:
                    if w is None:
                        continue
                    role = w.getRoleName()
                    if role in ("dialog", "file chooser") or (app.childCount > windows_before and role != "frame"):
                        return w
                return None

            d = wait_for(dialog, 20, 0.25)
            check(d is not None, "the song dialog appears (%s)" % (d.name if d else "none"))
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        launcher.terminate()
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2]))
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(outer(sys.argv[1]))
