"""The Orca screen reader (its speech read from its debug log) on both
windows after a band change to 40 m, in RTTY with the key down: the
announcements of the changes, the keys for the commits, what it speaks
tabbing through the status line and the link monitor, the memories
window's channels, a band stack's recall, and RIT switched and stepped in
the memories window. Prints every line Orca spoke.

Usage (under session.sh): orca_walk.py ZARRIKON"""

import os
import re
import shutil
import subprocess
import sys
import threading
import tty

from reader import (ALT_KEYCODE, CONTROL_KEYCODE, DOWN, RETURN, SHIFT_KEYCODE, TAB, UP, Program,
                    do_action, fail, key, switch_window, type_text, wait_for, wheel)

ORCA_DEADLINE = 300.0  # seconds
F4 = 0xFFC1
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*\{")


def main():
    if shutil.which("orca") is None:
        print("orca_walk.py: orca not found, skipped (scripts/deps.sh installs it)")
        sys.exit(77)
    work = os.environ.get("ZARRIKON_WORK", "/tmp")
    log_path = os.path.join(work, "orca.log")
    # Orca's debug file is written through a buffer that a plain file or a
    # pipe would keep for kilobytes; to a terminal it goes line by line. So
    # Orca writes to a pseudo-terminal, and a thread copies what arrives.
    terminal, reader_end = os.openpty()
    tty.setraw(reader_end)
    log = []
    lock = threading.Lock()

    def copy():
        pending = b""
        with open(log_path, "wb") as copy_file:
            while True:
                try:
                    chunk = os.read(terminal, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                copy_file.write(chunk)
                pending += chunk
                *lines, pending = pending.split(b"\n")
                with lock:
                    log.extend(line.decode(errors="replace") for line in lines)
    threading.Thread(target=copy, daemon=True).start()

    program = Program(sys.argv[1], "--sim-key", "down")
    orca = subprocess.Popen(["orca", "--replace", "--debug-file=" + os.ttyname(reader_end)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def spoken():
        with lock:
            return [m.group(1) for m in map(SPOKEN.search, log) if m]

    def hear(words):
        """Waits until Orca has said a line holding `words`, after what it
        said before; returns that line."""
        start = hear.heard

        def said():
            lines = spoken()
            for index in range(start, len(lines)):
                if words in lines[index]:
                    hear.heard = index + 1
                    return lines[index]
            return None
        # Orca is a Python program behind two D-Bus hops: on a loaded machine
        # it can fall minutes behind, and then catches up.
        return wait_for(lambda: "Orca to say %r (it said %s)" % (words, spoken()[start:]), said,
                        deadline=ORCA_DEADLINE)
    hear.heard = 0

    try:
        # Orca is up once it has presented the focused window.
        hear("ZARRIKON v0.76 by wembrin")
        panel = program.window("ZARRIKON v0.76 by wembrin")

        # Each change heard once, as a notification.
        do_action(program.must_find("Band 40 m", "radio button", panel), "Toggle")
        hear("notification Band: 40 metres. Receive frequency: 7 088.000 kilohertz. "
             "Transmit frequency: 7 088.000 kilohertz")
        do_action(program.must_find("CW mode", "push button", panel), "Press")
        hear("notification Mode: CW")
        do_action(program.must_find("RTTY mode", "push button", panel), "Press")
        hear("notification Mode: RTTY")
        # A notch of the wheel over the receive field: the new frequency.
        wheel(program.must_find("Receive frequency", "text", panel), 1)
        hear("notification Receive frequency: 7 088.100 kilohertz")
        # A refused commit says why. The focus is in the entry from the start.
        type_text("50000")
        do_action(program.must_find("Send entry to receiver", "push button", panel), "Press")
        hear("notification Out of range: the receiver takes 400 to 30000 kilohertz. Not sent")
        # Return in the entry sends nothing and says which keys do; Alt+B
        # from there sends the entry to both sides.
        key(RETURN)
        hear("notification Return sends nothing. Alt+R sends the entry to the receiver, "
             "Alt+X to the transmitter, Alt+B to both")
        type_text("7030")
        key(ord("b"), (ALT_KEYCODE,))
        hear("notification Receive frequency: 7 030.000 kilohertz. "
             "Transmit frequency: 7 030.000 kilohertz")
        # A button tells its key.
        do_action(program.must_find("Send entry to receiver", "push button", panel), "SetFocus")
        hear("Send the entry to the receiver (Alt+R)")

        # From the transmit field back over the band buttons to the tuning
        # step and the status line, the last stops of the window.
        do_action(program.must_find("Transmit frequency", "text", panel), "SetFocus")
        hear("Transmit frequency")
        key(TAB, (SHIFT_KEYCODE,))
        hear("Band 40 m")
        key(TAB, (SHIFT_KEYCODE,))
        hear("Step 100 Hz")
        key(TAB, (SHIFT_KEYCODE,))
        # (While the refusal shows, the line's name says it first.)
        hear("band 40 metres, mode RTTY, transmit, tuning step 100 hertz")

        # The link monitor, value by value.
        switch_window("ZARRIKON link monitor")
        hear("Band: 40 metres")
        for words in ("Mode: RTTY", "Key line: transmit, key down",
                      # Key down in RTTY: the receive register holds the shift
                      # word, 170 Hz below the transmit frequency.
                      "Receive frequency: 7 029.830 kilohertz, shift",
                      "Transmit frequency: 7 030.000 kilohertz",
                      "Calibration: 0.0 parts per million"):
            key(TAB)
            hear(words)

        # Ticks ran all along, ten a second: none of them was announced.
        notifications = [line for line in spoken() if line.startswith("notification")]
        if len(notifications) != 7:
            fail("Orca announced %d changes, not 7: %s" % (len(notifications), notifications))

        # The memories window, from the operator window on Ctrl+E: two
        # channels stored (the first unnamed, so named for where it is), then
        # each read as name, frequency and mode.
        switch_window("ZARRIKON v0.76 by wembrin")
        key(ord("e"), (CONTROL_KEYCODE,))
        hear("Memory channels")
        key(ord("n"), (ALT_KEYCODE,))
        hear("Stored as channel 1: 7030.000 RTTY, 7 030.000 kilohertz, RTTY")
        key(ord("a"), (ALT_KEYCODE,))
        type_text("Sked")
        key(ord("n"), (ALT_KEYCODE,))
        hear("Stored as channel 2: Sked, 7 030.000 kilohertz, RTTY")
        key(ord("h"), (ALT_KEYCODE,))
        hear("List with 2 items")
        key(UP)
        hear("7030.000 RTTY, 7 030.000 kilohertz, RTTY")
        key(DOWN)
        hear("Sked, 7 030.000 kilohertz, RTTY")

        # The band stack from the operator window: Shift+F4 (20 m is the fourth
        # band button from the left) goes back to 20 m, where the walk began,
        # and says which place it took.
        switch_window("ZARRIKON v0.76 by wembrin")
        key(F4, (SHIFT_KEYCODE,))
        hear("20 metres band stack, slot 1 of 1")
        # RIT from the memories window (Alt+I there): its box, then the
        # status line's words, then a step of its offset.
        switch_window("ZARRIKON memories")
        key(ord("i"), (ALT_KEYCODE,))
        # (Orca may name the box before or after it is checked.)
        hear("RIT check box")
        hear("notification RIT plus 0.00 kilohertz")
        key(TAB)
        hear("RIT offset")
        key(UP)
        # The receiver moves 10 Hz off the transmitter.
        hear("notification Receive frequency: 14 088.010 kilohertz. RIT plus 0.01 kilohertz")
        # XIT there while RIT is on: refused, and said in this window, where
        # it was asked for, not only on the operator window's status line.
        key(ord("t"), (ALT_KEYCODE,))
        hear("notification XIT: RIT is on, one offset at a time")
        # RIT off from the operator window's own key.
        switch_window("ZARRIKON v0.76 by wembrin")
        key(ord("i"), (ALT_KEYCODE,))
        hear("RIT and XIT off")
    finally:
        print("Orca spoke:")
        for line in spoken():
            print("  " + line)
        orca.terminate()
        program.end()
    print("PASS")


main()
