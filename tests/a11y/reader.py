"""What the reader scripts share: the program under test, its accessible
objects as AT-SPI clients see them, keys and clicks through the X server, and
waiting by polling with a generous deadline."""

import os
import re
import subprocess
import sys
import time

import pyatspi

DEADLINE = 60.0  # seconds: a slow machine waits, it never fails

TAB = 0xFF09
RETURN = 0xFF0D
ESCAPE = 0xFF1B
UP = 0xFF52
DOWN = 0xFF54
SHIFT_KEYCODE = 50
CONTROL_KEYCODE = 37
ALT_KEYCODE = 64
SPACE_KEYCODE = 65


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, condition, deadline=DEADLINE):
    """Polls `condition` until it returns something true; fails after the
    deadline with `what`."""
    end = time.monotonic() + deadline
    while True:
        try:
            value = condition()
        except Exception:  # the object may not be there yet
            value = None
        if value:
            return value
        if time.monotonic() > end:
            # `what` may be a function: what to say is known only now.
            fail("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(0.1)


class Program:
    def __init__(self, program, *arguments, env=None):
        self.work = os.environ.get("ZARRIKON_WORK", "/tmp")
        self.trace = os.path.join(self.work, "trace.txt")
        self.process = subprocess.Popen([program, "--trace", self.trace, *arguments], env=env)
        self.app = wait_for("zarrikon on the accessibility bus", self._find_app)
        wait_for("both windows", lambda: self.window("ZARRIKON v0.76 by wembrin")
                 and self.window("ZARRIKON link monitor"))

    def _find_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "zarrikon":
                return app
        return None

    def window(self, title):
        for window in self.app:
            if window is not None and window.name == title:
                return window
        return None

    def first(self, matches, within=None):
        """The first object below `within` (the application), depth first,
        for which `matches(object)` holds."""
        def walk(obj):
            for child in obj:
                if child is None:
                    continue
                if matches(child):
                    return child
                found = walk(child)
                if found is not None:
                    return found
            return None
        return walk(within or self.app)

    def find(self, name, role=None, within=None):
        """The first object named `name`, of role name `role` if given."""
        return self.first(
            lambda o: o.name == name and (role is None or o.getRoleName() == role), within)

    def must_find(self, name, role=None, within=None):
        return wait_for("an object named %r" % name, lambda: self.find(name, role, within))

    def named(self, prefix, within=None):
        """The first object whose name starts with `prefix`."""
        return self.first(lambda o: o.name.startswith(prefix), within)

    def trace_lines(self):
        with open(self.trace) as f:
            return f.read().splitlines()

    def end(self):
        self.process.terminate()
        try:
            self.process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()


def text_of(obj):
    try:
        text = obj.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def do_action(obj, action):
    actions = obj.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        fail("%r offers %s, not %s" % (obj.name, names, action))
    actions.doAction(names.index(action))


def states(obj):
    return obj.getState()


def key(keysym, modifiers=()):
    """Presses and releases one key, with modifiers held, through the X
    server, as the operator's keyboard would."""
    for modifier in modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifier, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    for modifier in reversed(modifiers):
        pyatspi.Registry.generateKeyboardEvent(modifier, None, pyatspi.KEY_RELEASE)


def type_text(text):
    for character in text:
        pyatspi.Registry.generateKeyboardEvent(ord(character), None, pyatspi.KEY_SYM)


def active_title():
    result = subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def switch_window(title):
    """Alt+Tab to the window named `title`, as the operator does. On a loaded
    machine the window manager can let the keys go by; then the window is
    activated by name, since what follows is about the window, not about the
    manager's switcher."""
    key(TAB, (ALT_KEYCODE,))
    end = time.monotonic() + 20.0
    while time.monotonic() < end:
        if active_title() == title:
            return
        time.sleep(0.1)
    print("reader.py: Alt+Tab did not reach %r; activating it by name" % title)
    subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(title),
                    "windowactivate", "--sync"], check=False)
    wait_for("%r active" % title, lambda: active_title() == title)


def click(obj):
    """A left click in the middle of the object, through the X server."""
    extents = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2,
                                        extents.y + extents.height // 2, "b1c")


def wheel(obj, notches):
    """Turns the mouse wheel over the middle of the object by whole notches
    (up for positive), through the X server; AT-SPI has no wheel, xdotool
    sends buttons 4 and 5 as a wheel does."""
    extents = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat",
                    str(abs(notches)), "4" if notches > 0 else "5"], check=True)


def focused(obj):
    return obj.getState().contains(pyatspi.STATE_FOCUSED)
