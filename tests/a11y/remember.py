"""--remember from outside the process: a run that changes band, mode,
calibration, both frequencies and the tuning step through the window, then
ends; a second --remember run starts where the first ended, down to the
registers; a run without it writes nothing to its configuration directory.

Usage (under session.sh): remember.py ZARRIKON"""

import os
import sys
import time

import pyatspi

from reader import DOWN, TAB, Program, do_action, fail, focused, key, text_of, type_text, wait_for, \
    wheel

PANEL = "ZARRIKON v0.76 by wembrin"
MONITOR = "ZARRIKON link monitor"


class Run:
    def __init__(self, zarrikon, config, *arguments):
        self.program = Program(zarrikon, *arguments,
                               env=dict(os.environ, XDG_CONFIG_HOME=config))
        self.panel = self.program.window(PANEL)
        self.monitor = self.program.window(MONITOR)

    def value(self, prefix):
        obj = wait_for("a value named %r" % prefix, lambda: self.program.named(prefix, self.monitor))
        return obj.name

    def wait_value(self, prefix, name):
        wait_for("%r" % name, lambda: self.value(prefix) == name)

    def field(self, name):
        return text_of(self.program.must_find(name, "text", self.panel))

    def wait_field(self, name, text):
        wait_for("the field %r to hold %r" % (name, text), lambda: self.field(name) == text)

    def press(self, name):
        do_action(self.program.must_find(name, "push button", self.panel), "Press")

    def status(self):
        return wait_for("the status line", lambda: self.program.named("Status:", self.panel)).name

    def registers(self):
        """Both registers once two readings half a second apart agree: the
        ticks have had their say."""
        def steady():
            first = (self.value("Receive register:"), self.value("Transmit register:"))
            time.sleep(0.5)
            second = (self.value("Receive register:"), self.value("Transmit register:"))
            return first if first == second else None
        return wait_for("steady registers", steady)


def main():
    zarrikon = sys.argv[1]
    work = os.environ.get("ZARRIKON_WORK", "/tmp")
    config = os.path.join(work, "remembering")
    os.makedirs(config)

    # The first run: 30 m, CW, calibration +0.9 ppm, R 10120, X 10130.5, a
    # 1 kHz step and one notch up on the receiver.
    run = Run(zarrikon, config, "--remember")
    do_action(run.program.must_find("Band 30 m", "radio button", run.panel), "Toggle")
    run.wait_value("Band:", "Band: 30 metres")
    run.press("CW mode")
    run.wait_value("Mode:", "Mode: CW")
    do_action(run.program.must_find("CAL ++", "list item", run.panel), "Toggle")
    run.wait_value("Calibration:", "Calibration: +1.0 parts per million")
    do_action(run.program.must_find("CAL -", "list item", run.panel), "Toggle")
    run.wait_value("Calibration:", "Calibration: +0.9 parts per million")
    entry = run.program.must_find("Frequency entry", "text", run.panel)
    do_action(entry, "SetFocus")
    wait_for("the entry focused", lambda: focused(entry))
    type_text("10120")
    run.wait_field("Frequency entry", "10120")
    run.press("Send entry to receiver")
    run.wait_field("Receive frequency", "10120")
    type_text("10130.5")
    run.wait_field("Frequency entry", "10130.5")
    run.press("Send entry to transmitter")
    run.wait_field("Transmit frequency", "10130.5")
    # Tab from the status line, the stop before it.
    chooser = run.program.must_find("Step 100 Hz", "combo box", run.panel)
    status = run.program.named("Status:", run.panel)
    do_action(status, "SetFocus")
    wait_for("the status line focused", lambda: focused(status))
    key(TAB)
    wait_for("the tuning step focused", lambda: focused(chooser))
    key(DOWN)
    wait_for("a 1 kHz step", lambda: run.status().endswith("tuning step 1 kilohertz"))
    wheel(run.program.must_find("Receive frequency", "text", run.panel), 1)
    run.wait_field("Receive frequency", " 10121")
    before = run.registers()
    # 30 m CW, key up, scale s = 134.217728 * 1.000001 * 0.9999999: the tick
    # loads (10121000 * s) + (-4000000 * s) = 821547452.48 = 0x30F7D1BC; X
    # loaded 10130500 * s = 1359693917.23 = 0x510B485D.
    expected = ("Receive register: hexadecimal 30F7D1BC", "Transmit register: hexadecimal 510B485D")
    if before != expected:
        fail("registers %s before the end, not %s" % (before, expected))
    run.program.end()
    kept = os.path.join(config, "zarrikon", "zarrikon.conf")
    wait_for("the settings file", lambda: os.path.exists(kept))
    beside = sorted(set(os.listdir(os.path.dirname(kept))) - {"zarrikon.conf"})
    if beside:
        fail("left beside the settings file: %s" % beside)

    # The second run starts where the first ended.
    run = Run(zarrikon, config, "--remember")
    run.wait_field("Receive frequency", " 10121")
    run.wait_field("Transmit frequency", "10130.5")
    run.wait_field("Frequency entry", "")
    run.wait_value("Band:", "Band: 30 metres")
    run.wait_value("Mode:", "Mode: CW")
    run.wait_value("Calibration:", "Calibration: +0.9 parts per million")
    band = run.program.must_find("Band 30 m", "radio button", run.panel)
    wait_for("30 m checked", lambda: band.getState().contains(pyatspi.STATE_CHECKED))
    wait_for("the 1 kHz step", lambda: run.status().endswith("tuning step 1 kilohertz"))
    run.program.must_find("Step 1 kHz", "combo box", run.panel)
    after = run.registers()
    if after != before:
        fail("registers %s after the restart, %s before" % (after, before))
    run.program.end()

    # Without --remember nothing is read or written.
    untouched = os.path.join(work, "untouched")
    os.makedirs(untouched)
    run = Run(zarrikon, untouched)
    do_action(run.program.must_find("Band 40 m", "radio button", run.panel), "Toggle")
    run.wait_value("Band:", "Band: 40 metres")
    run.program.end()
    if os.listdir(untouched):
        fail("a run without --remember wrote %s" % os.listdir(untouched))
    print("before and after: %s" % (before,))
    print("PASS")


main()
