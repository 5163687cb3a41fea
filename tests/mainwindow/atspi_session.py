"""What the screen-reader tests share: an X server and a private session bus with the accessibility
bus on it, the program in a folder of its own, and waiting.

A test script calls run_outside(__file__, program_dir, ...), which starts Xvfb and runs the script
again with "--inner PROGRAM_DIR" inside dbus-run-session; there the script calls
start_accessibility_bus() before it starts the program.
"""
import os
import shutil
import subprocess
import sys
import time

SKIP = 77


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


def free_display():
    for n in range(47, 99):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    return None


def run_outside(script, program_dir, tools=(), env_extra=None, timeout=150):
    """Starts the X server and the private session bus, and runs the script's checks inside the bus."""
    for tool in ("Xvfb", "dbus-run-session") + tuple(tools):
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
    # -noreset: when a client's last connection closes (the bus launcher's, a program's) the server
    # would reset, and a program connecting meanwhile could not.
    xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                break
            if xvfb.poll() is not None:
                skip("the X server did not start")
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=":%d" % display, **(env_extra or {}))
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        try:
            result = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(script),
                                     "--inner", program_dir], env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            print("FAILED: the checks did not finish in time")
            return 1
        return result.returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


def start_accessibility_bus():
    """The accessibility bus on the private session bus; the caller ends it when done."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        skip("no session bus could start")
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    if launcher.poll() is not None:
        skip("the accessibility bus did not start")
    return launcher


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


def accessible_objects(root, depth_limit=40):
    """Every object below root, as a screen reader walks the tree (objects that vanish meanwhile left out)."""
    found = []

    def walk(obj, depth):
        if obj is None or depth > depth_limit:
            return
        found.append(obj)
        for i in range(obj.childCount):
            try:
                walk(obj.getChildAtIndex(i), depth + 1)
            except Exception:
                pass

    walk(root, 0)
    return found
