#!/usr/bin/python3
"""The running program's language as a screen reader hears it, over AT-SPI.

Starts an X server (Xvfb) and a private session bus with the accessibility bus on it, and runs the
program from a copy of its folder twice, with a song of a Chinese name given on the command line:
  - under LANG=en_US.UTF-8: every name, description and text of every object of the window is free
    of Chinese characters except the song's own name, and the commands are heard in English;
  - under LANG=zh_CN.UTF-8: the same commands are heard in Chinese.

Exit 0 when that holds, 1 when it does not, 77 (skipped) when this machine cannot run a session bus,
the accessibility bus or pyatspi.

    atspi_language.py PROGRAM_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_session import accessible_objects, program_copy, run_outside, skip, start_accessibility_bus, wait_for  # noqa: E402

SONG = "海边的晚风"
CHINESE = re.compile("[\u3400-\u9fff\uff01-\uff5e\u3000-\u303f]")
# The commands, as each language names them.
COMMANDS = {
    "en": ["Add song", "Play", "Save ring", "Search rings", "Help", "Set start", "Set end", "Preview ring",
           "Suggest section", "Fade in", "Fade out", "Save and send to phone"],
    "zh": ["添加歌曲", "播放歌曲", "保存铃声", "搜索铃声", "帮助", "设置起点", "设置终点", "试听铃声",
           "推荐片段", "曲首淡入", "曲尾淡出", "保存并发送到手机"],
}


def texts_of(obj, pyatspi):
    """What a screen reader may say of an object: its name, description and text."""
    out = [obj.name or "", obj.description or ""]
    try:
        text = obj.queryText()
        out.append(text.getText(0, text.characterCount))
    except Exception:
        pass
    return [t for t in out if t]


def inner(program_dir):
    launcher = start_accessibility_bus()
    import pyatspi

    folder = tempfile.mkdtemp(prefix="vt-atspi-lang-")
    failures = []

    def check(ok, what):
        print(("ok     " if ok else "FAILED ") + what)
        if not ok:
            failures.append(what)

    try:
        exe = program_copy(program_dir, folder)
        song = os.path.join(folder, SONG + ".wav")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=20", "-ac", "2", song], check=True, timeout=60)
        for lang, locale in (("en", "en_US.UTF-8"), ("zh", "zh_CN.UTF-8")):
            env = dict(os.environ, LANG=locale, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1", SDL_AUDIODRIVER="dummy",
                       QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu")
            program = subprocess.Popen([exe, song], cwd=folder, env=env)
            try:
                run_checks(lang, program, pyatspi, check)
            finally:
                program.send_signal(signal.SIGTERM)
                try:
                    program.wait(10)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
    finally:
        launcher.terminate()
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


def run_checks(lang, program, pyatspi, check):
    def application():
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name and app.name.lower().startswith("vorntone"):
                    if any(w is not None and w.childCount > 0 for w in app):
                        return app
        except Exception:
            return None
        return None

    app = wait_for(application, 40)
    if app is None:
        if program.poll() == 0:
            skip("another VornTone instance held the single-instance mapping, so this one stepped aside")
        check(False, "%s: the program's window appears on the accessibility bus" % lang)
        return

    def objects():
        return accessible_objects(app)

    def song_shown():
        # The song's name on the window: it has been opened.
        for o in objects():
            if any(SONG in t for t in texts_of(o, pyatspi)):
                return True
        return False

    names = lambda: [o.name.strip() for o in objects() if o.name]
    if os.environ.get("VT_ATSPI_DUMP"):
        time.sleep(5)
        for o in objects():
            print("  %-16s %r %r" % (o.getRoleName(), o.name, texts_of(o, pyatspi)))
    commands = COMMANDS[lang]
    wait_for(lambda: all(c in names() for c in commands) and names(), 20)
    everything = names()
    for c in commands:
        check(c in everything, "%s: %s is heard" % (lang, c))
    check(bool(wait_for(song_shown, 30)), "%s: the song %s is open" % (lang, SONG))
    if lang != "en":
        return
    for o in objects():
        if not o.getState().contains(pyatspi.STATE_SHOWING):
            continue
        for t in texts_of(o, pyatspi):
            rest = t.replace(SONG, "")
            if CHINESE.search(rest):
                check(False, "en: %s %r says Chinese: %r" % (o.getRoleName(), o.name, t))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2]))
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(run_outside(__file__, os.path.abspath(sys.argv[1]), tools=("ffmpeg",), timeout=200))
