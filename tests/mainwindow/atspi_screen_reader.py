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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_session import accessible_objects, program_copy, run_outside, skip, start_accessibility_bus, wait_for  # noqa: E402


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


def inner(program_dir):
    launcher = start_accessibility_bus()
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

        def objects():
            return accessible_objects(app)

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
    # The window speaks Chinese, the names this script listens for, whatever the caller's locale.
    sys.exit(run_outside(__file__, os.path.abspath(sys.argv[1]), env_extra={"LANG": "zh_CN.UTF-8"}))
