"""Both windows through the real accessibility bridge, as an AT-SPI client
(a screen reader, speech control, a switch) sees and drives them: each
control's role, name and value text; keys typed through the X server; the
readers' actions on band buttons, mode buttons and the calibration list; and
the port accesses in the --trace file.

Usage (under session.sh): walk.py ZARRIKON"""

import socket
import sys

import pyatspi

from reader import (DOWN, ESCAPE, RETURN, SPACE_KEYCODE, TAB, UP, Program, click,
                    do_action, fail, focused, key, switch_window, text_of, type_text, wait_for,
                    wheel)

PANEL = "ZARRIKON v0.76 by wembrin"
MONITOR = "ZARRIKON link monitor"

# The operator window in its reading order, row by row: role, name, and the
# text it holds right after the start-up (None: no text to check).
PANEL_CONTROLS = [
    ("radio button", "Band 80 m", None),
    ("radio button", "Band 40 m", None),
    ("radio button", "Band 30 m", None),
    ("radio button", "Band 20 m", None),
    ("radio button", "Band 17 m", None),
    ("text", "Transmit frequency", "14088"),
    ("push button", "Exchange receive and transmit frequencies", None),
    ("text", "Receive frequency", "14088"),
    ("text", "Frequency entry", ""),
    ("push button", "Transmit on the upper band edge", None),
    ("push button", "RTTY mode", None),
    ("push button", "CW mode", None),
    ("push button", "Receive time signal CHU", None),
    ("push button", "Transmit in the middle of the band", None),
    ("push button", "Step transmit frequency up", None),
    ("push button", "Key 7", None),
    ("push button", "Key 8", None),
    ("push button", "Key 9", None),
    ("push button", "Step receive frequency up", None),
    ("push button", "Receive W1AW bulletins", None),
    ("push button", "Transmit on the QRP home frequency", None),
    ("push button", "Key 4", None),
    ("push button", "Key 5", None),
    ("push button", "Key 6", None),
    ("push button", "Receive on the QRP home frequency", None),
    ("push button", "Transmit on the lower band edge", None),
    ("push button", "Key 1", None),
    ("push button", "Key 2", None),
    ("push button", "Key 3", None),
    ("push button", "Receive time signal WWV", None),
    ("push button", "Step transmit frequency down", None),
    ("push button", "Step receive frequency down", None),
    ("push button", "Copy receive frequency to transmitter", None),
    ("push button", "Send entry to transmitter", None),
    ("push button", "Key 0", None),
    ("push button", "Send entry to receiver", None),
    ("push button", "Copy transmit frequency to receiver", None),
    ("list", "Calibration step", None),
    ("push button", "Decimal point", None),
    ("push button", "Send entry to transmitter and receiver", None),
    ("push button", "Clear entry", None),
    ("push button", "Receive beacons", None),
    ("label", "Status: band 20 metres, mode RTTY, receive, tuning step 100 hertz",
     "20 m   RTTY   Receive"),
    # A combo box is named by what it shows.
    ("combo box", "Step 100 Hz", None),
]

# The monitor's values after the start-up on 20 m, RTTY, key up. The words
# are worked out by hand: 14088 kHz loaded on both sides; the registers are
# ((14088 - 5185) * 1000) * 85.89934592 = 764761876.7 = 0x2D955714 and
# 14088000 * 85.89934592 = 1210149985.3 = 0x48216C61.
MONITOR_VALUES = [
    ("Band: 20 metres", "20 m"),
    ("Mode: RTTY", "RTTY"),
    ("Key line: receive, key up", "Receive (key up)"),
    ("Receive frequency: 14 088.000 kilohertz", "14088.000 kHz"),
    ("Transmit frequency: 14 088.000 kilohertz", "14088.000 kHz"),
    ("Calibration: 0.0 parts per million", "0.0 ppm"),
    ("Receive register: hexadecimal 2D955714", "0x2D955714"),
    ("Transmit register: hexadecimal 48216C61", "0x48216C61"),
    ("Framing errors: 0", "0"),
]

# Tab from the transmit field round the operator window: its reading order,
# the band buttons one stop (the checked one), the status line and the
# tuning step last.
TAB_ROUND = [name for role, name, _ in PANEL_CONTROLS
             if role != "radio button" and name != "Transmit frequency"]


def decode_words(lines):
    """The synthesizer words in a trace: (first line, last line, word) for
    each frame, its bits read from the data line while the clock is low."""
    words = []
    start = None
    bits = []
    for index, line in enumerate(lines):
        parts = line.split()
        if len(parts) != 3 or parts[0] != "W":
            continue
        address, value = int(parts[1]), int(parts[2])
        if address == 890 and value == 213:
            start, bits = index, []
        elif address == 890 and value == 212 and start is not None:
            word = 0
            for bit in bits:
                word = word << 1 | bit
            words.append((start, index, word if len(bits) == 16 else None))
            start = None
        elif address == 888 and start is not None and value & 8 == 0:
            bits.append(1 if value & 4 else 0)
    return words


def register_loads(lines):
    """Each register load in a trace: (first line, last line, register, word)
    from its four words, the command byte of the first 0x33 for the receive
    register and 0x37 for the transmit register, a byte of the word each."""
    words = decode_words(lines)
    loads = []
    for i in range(len(words) - 3):
        four = [word for _, _, word in words[i:i + 4]]
        if None in four:
            continue
        commands = [word >> 8 for word in four]
        register = {(0x33, 0x22, 0x31, 0x20): "receive",
                    (0x37, 0x26, 0x35, 0x24): "transmit"}.get(tuple(commands))
        if register:
            value = 0
            for word in four:
                value = value << 8 | word & 0xFF
            loads.append((words[i][0], words[i + 3][1], register, value))
    return loads


def steps_between(lines, register, old, new):
    """The accesses of each command that took `register` from word `old` to
    `new`: the lines after the load before it, up to the end of its own."""
    segments = []
    loads = register_loads(lines)
    previous = {}
    last_end = -1
    for start, end, which, value in loads:
        if which == register and value == new and previous.get(register) == old:
            segments.append(lines[last_end + 1:end + 1])
        previous[which] = value
        last_end = end
    return segments


def check_notch_as_command(lines, register, old, new, words, command):
    """The notch and `command` both took `register` from word `old` to `new`
    with the same accesses: the four `words` of that load alone, no key
    reading among them."""
    steps = steps_between(lines, register, old, new)
    check(len(steps) == 2, "%d steps to 0x%08X, not 2" % (len(steps), new))
    check(steps[0] == steps[1], "the notch and %s differ in the trace" % command)
    check([word for _, _, word in decode_words(steps[0])] == words,
          "the notch's accesses: %r" % steps[0])
    check(not any(line.startswith("R 889") for line in steps[0]),
          "a key reading inside the notch's accesses")


def band_setups(lines):
    """The accesses of each band setup: from its reset word 0xFFFF to its
    reset word 0xC000, both whole."""
    setups = []
    first = None
    for start, end, word in decode_words(lines):
        if word == 0xFFFF:
            first = start
        elif word == 0xC000 and first is not None:
            setups.append(lines[first:end + 1])
            first = None
    return setups


def check(condition, message):
    if not condition:
        fail(message)


def focused_name(window):
    def walk(obj):
        for child in obj:
            if child is None:
                continue
            if focused(child):
                return child.name
            # The list's own state counts, not its entries'.
            if child.getRoleName() == "list":
                continue
            found = walk(child)
            if found:
                return found
        return None
    return walk(window)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def rigctld(port, request):
    """One request to the program's rigctld server; its first answer line."""
    with socket.create_connection(("127.0.0.1", port), timeout=60) as connection:
        connection.sendall(request.encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = connection.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode().splitlines()[0]


def main():
    port = free_port()
    program = Program(sys.argv[1], "--rigctld", str(port))
    panel = program.window(PANEL)
    monitor = program.window(MONITOR)

    def name_starting(prefix, within):
        return wait_for("a name starting %r" % prefix,
                        lambda: program.named(prefix, within)).name

    def value(prefix, within=monitor):
        obj = wait_for("a value named %r" % prefix, lambda: program.named(prefix, within))
        return obj.name, text_of(obj)

    def wait_value(prefix, name, within=monitor):
        wait_for("%r" % name, lambda: value(prefix, within)[0] == name)

    def field(name):
        return text_of(program.must_find(name, "text", panel))

    def wait_field(name, text):
        wait_for("the field %r to hold %r" % (name, text), lambda: field(name) == text)

    # The operator window: every control, its role, name and text.
    wait_for("the start-up's key-line reading on the status line",
             lambda: program.find(PANEL_CONTROLS[-2][1], "label", panel))
    for role, name, text in PANEL_CONTROLS:
        obj = program.find(name, role, panel)
        check(obj is not None, "no %s named %r in the operator window" % (role, name))
        if text is not None:
            check(text_of(obj) == text, "%r holds %r, not %r" % (name, text_of(obj), text))
    # The band in force is checked from the start, the others not.
    for band in ("80", "40", "30", "20", "17"):
        radio = program.find("Band %s m" % band, "radio button", panel)
        checked = radio.getState().contains(pyatspi.STATE_CHECKED)
        check(checked == (band == "20"),
              "Band %s m is %s at start" % (band, "checked" if checked else "not checked"))
    check(program.find("RTTY mode", "push button", panel).description.startswith("Current mode"),
          "RTTY does not say it is the current mode")
    check(not program.find("CW mode", "push button", panel).description.startswith("Current"),
          "CW says it is the current mode")
    entries = program.must_find("Calibration step", "list", panel)
    check([entry.name for entry in entries] == ["CAL ++", "CAL +", "CAL -", "CAL --"],
          "calibration entries %s" % [entry.name for entry in entries])

    # The monitor: each value named by what it is and its value, as shown.
    wait_value("Framing errors:", "Framing errors: 0")
    for name, text in MONITOR_VALUES:
        obj = program.find(name, "label", monitor)
        check(obj is not None, "no value named %r in the monitor" % name)
        check(text_of(obj) == text, "%r shows %r, not %r" % (name, text_of(obj), text))
    words = program.named("Words loaded:", monitor)
    check(words is not None and words.name == "Words loaded: " + text_of(words),
          "the word count is not named by its value")

    # The focus starts in the entry: digits typed at once go there, and both
    # frequencies stay. R refuses 50000 kHz and says why, on the status line
    # and as a notification, and loads nothing.
    wait_for("the entry focused", lambda: focused_name(panel) == "Frequency entry")
    type_text("50000")
    wait_field("Frequency entry", "50000")
    check(field("Transmit frequency") == "14088" and field("Receive frequency") == "14088",
          "typing at start changed a frequency")
    do_action(program.must_find("Send entry to receiver", "push button", panel), "Press")
    wait_field("Frequency entry", "")
    refusal = "Out of range: the receiver takes 400 to 30000 kilohertz. Not sent"
    wait_for("the refusal announced", lambda: program.find(refusal, "notification", panel))
    status = program.named("Status:", panel)
    check(text_of(status) == "R refused: 400 to 30000 kHz",
          "the status line shows %r" % text_of(status))
    check(field("Receive frequency") == "14088", "the refused R changed the receive field")
    wait_value("Receive register:", "Receive register: hexadecimal 2D955714")
    wait_for("the status line back to the state",
             lambda: text_of(program.named("Status:", panel)) == "20 m   RTTY   Receive")

    # The tuning knob: a wheel notch over the receive field is RU with 0.1
    # in the entry, ((14088000 - 5185000) + 100) * 85.89934592 = 764770466.7
    # = 0x2D9578A2; Down in the transmit field is XD by 0.1,
    # (14088000 - 100) * 85.89934592 = 1210141395.4 = 0x48214AD3. The entry
    # keeps what it holds.
    type_text("7")
    wait_field("Frequency entry", "7")
    wheel(program.must_find("Receive frequency", "text", panel), 1)
    wait_field("Receive frequency", " 14088.1")
    wait_value("Receive register:", "Receive register: hexadecimal 2D9578A2")
    wait_value("Receive frequency:", "Receive frequency: 14 088.100 kilohertz")
    check(rigctld(port, "f") == "14088100", "rigctld f answers %r" % rigctld(port, "f"))
    do_action(program.must_find("Transmit frequency", "text", panel), "SetFocus")
    wait_for("the transmit field focused", lambda: focused_name(panel) == "Transmit frequency")
    key(DOWN)
    wait_field("Transmit frequency", " 14087.9")
    wait_value("Transmit register:", "Transmit register: hexadecimal 48214AD3")
    check(rigctld(port, "i") == "14087900", "rigctld i answers %r" % rigctld(port, "i"))
    check(field("Frequency entry") == "7", "the knob changed the entry")
    # The step buttons with `step` in the entry take a register away and
    # back over the same words as the knob.
    entry = program.must_find("Frequency entry", "text", panel)

    def away_and_back(step, away, back, register, away_word, back_word):
        do_action(entry, "SetFocus")
        wait_for("the entry focused", lambda: focused_name(panel) == "Frequency entry")
        # Only a clear that shows can be waited for: a press may land late.
        if field("Frequency entry"):
            do_action(program.must_find("Clear entry", "push button", panel), "Press")
            wait_field("Frequency entry", "")
        type_text(step)
        wait_field("Frequency entry", step)
        for button, word in ((away, away_word), (back, back_word)):
            do_action(program.must_find(button, "push button", panel), "Press")
            wait_value(register + ":", "%s: hexadecimal %08X" % (register, word))
        do_action(program.must_find("Clear entry", "push button", panel), "Press")
        wait_field("Frequency entry", "")

    # RD and RU with 0.1: the notch and RU took the receiver from 0x2D955714
    # to 0x2D9578A2, the words 0x332D 0x2295 0x3178 0x20A2.
    away_and_back("0.1", "Step receive frequency down", "Step receive frequency up",
                  "Receive register", 0x2D955714, 0x2D9578A2)
    wait_field("Receive frequency", " 14088.1")
    check_notch_as_command(program.trace_lines(), "receive", 0x2D955714, 0x2D9578A2,
                           [0x332D, 0x2295, 0x3178, 0x20A2], "RU")
    # The step chooser by keyboard: Down picks 1 kHz; a notch down over the
    # transmit field is then XD by 1, (14087900 - 1000) * 85.89934592 =
    # 1210055496.04 = 0x481FFB48.
    # Tab from the status line, the stop before it.
    chooser = program.must_find("Step 100 Hz", "combo box", panel)
    do_action(program.named("Status:", panel), "SetFocus")
    wait_for("the status line focused",
             lambda: (focused_name(panel) or "").startswith("Status:"))
    key(TAB)
    wait_for("the tuning step focused", lambda: focused(chooser))
    key(DOWN)
    wait_for("the step at 1 kHz",
             lambda: name_starting("Status:", panel).endswith("tuning step 1 kilohertz"))
    check(chooser.name == "Step 1 kHz", "the step chooser is named %r" % chooser.name)
    wheel(program.must_find("Transmit frequency", "text", panel), -1)
    wait_field("Transmit frequency", " 14086.9")
    wait_value("Transmit register:", "Transmit register: hexadecimal 481FFB48")
    key(UP)
    wait_for("the step back at 100 Hz",
             lambda: name_starting("Status:", panel).endswith("tuning step 100 hertz"))
    # XU and XD with 1: the notch and XD took the transmitter from
    # 0x48214AD3 to 0x481FFB48, the words 0x3748 0x261F 0x35FB 0x2448.
    away_and_back("1", "Step transmit frequency up", "Step transmit frequency down",
                  "Transmit register", 0x48214AD3, 0x481FFB48)
    wait_field("Transmit frequency", " 14086.9")
    check_notch_as_command(program.trace_lines(), "transmit", 0x48214AD3, 0x481FFB48,
                           [0x3748, 0x261F, 0x35FB, 0x2448], "XD")

    # A reader's Toggle on a band button retunes, as a click does, with the
    # same port accesses: Toggle 40 m, click 20 m, click 40 m.
    band = {b: program.must_find("Band %s m" % b, "radio button", panel)
            for b in ("80", "40", "30", "20", "17")}
    do_action(band["40"], "Toggle")
    wait_field("Receive frequency", "7088")
    wait_for("40 m checked", lambda: band["40"].getState().contains(pyatspi.STATE_CHECKED))
    wait_value("Band:", "Band: 40 metres")
    check(name_starting("Status:", panel) ==
          "Status: band 40 metres, mode RTTY, receive, tuning step 100 hertz",
          "status line: " + name_starting("Status:", panel))
    click(band["20"])
    wait_field("Receive frequency", "14088")
    wait_for("20 m checked", lambda: band["20"].getState().contains(pyatspi.STATE_CHECKED))
    check(not band["40"].getState().contains(pyatspi.STATE_CHECKED), "40 m still checked")
    click(band["40"])
    wait_field("Receive frequency", "7088")
    setups = wait_for("four band setups in the trace",
                      lambda: len(band_setups(program.trace_lines())) >= 4 and
                      band_setups(program.trace_lines()))
    check(len(setups) == 4, "%d band setups, not 4" % len(setups))
    check(setups[1] == setups[3], "Toggle on 40 m and a click on 40 m differ in the trace")
    check(setups[1] != setups[2], "the setups of 40 m and 20 m do not differ")
    check(len(setups[1]) > 4 * 50, "a band setup of %d accesses" % len(setups[1]))

    # Press does the same.
    do_action(band["30"], "Press")
    wait_for("30 m checked", lambda: band["30"].getState().contains(pyatspi.STATE_CHECKED))
    wait_value("Band:", "Band: 30 metres")

    # The keypad's keys on a band button, Escape, and Return as a click.
    do_action(band["30"], "SetFocus")
    wait_for("30 m focused", lambda: focused(band["30"]))
    type_text("7040.5")
    wait_field("Frequency entry", "7040.5")
    key(ESCAPE)
    wait_field("Frequency entry", "")
    type_text("12")
    wait_field("Frequency entry", "12")
    key(RETURN)
    wait_for("a fifth band setup", lambda: len(band_setups(program.trace_lines())) == 6)
    wait_field("Frequency entry", "")

    # Mode buttons: Press and Toggle switch the mode, and say which is current.
    cw = program.must_find("CW mode", "push button", panel)
    rtty = program.must_find("RTTY mode", "push button", panel)
    do_action(cw, "Press")
    wait_value("Mode:", "Mode: CW")
    wait_for("CW current", lambda: cw.description.startswith("Current mode"))
    check(not rtty.description.startswith("Current"), "RTTY still says it is current")
    check(name_starting("Status:", panel) ==
          "Status: band 30 metres, mode CW, receive, tuning step 100 hertz",
          "status line: " + name_starting("Status:", panel))
    do_action(rtty, "Toggle")
    wait_value("Mode:", "Mode: RTTY")

    # A reader's Toggle on a calibration entry applies it: "CAL +" trims the
    # scale by 0.1 parts per million, "CAL ++" by 1.
    do_action(program.must_find("CAL +", "list item", panel), "Toggle")
    wait_value("Calibration:", "Calibration: +0.1 parts per million")
    do_action(program.must_find("CAL ++", "list item", panel), "Toggle")
    wait_value("Calibration:", "Calibration: +1.1 parts per million")
    check(value("Calibration:")[1] == "+1.1 ppm", "calibration shows " + value("Calibration:")[1])
    check(program.must_find("CAL ++", "list item", panel).getState().contains(
        pyatspi.STATE_SELECTED), "CAL ++ is not selected")
    # The keypad's keys on the list.
    # Tab from R=X, the control before it.
    copy = program.must_find("Copy transmit frequency to receiver", "push button", panel)
    do_action(copy, "SetFocus")
    wait_for("R=X focused", lambda: focused(copy))
    key(TAB)
    wait_for("the list focused", lambda: focused_name(panel) == "Calibration step")
    type_text("7030")
    wait_field("Frequency entry", "7030")
    key(ESCAPE)
    wait_field("Frequency entry", "")

    # R from the keyboard: digits on the button, then Return.
    receive = program.must_find("Send entry to receiver", "push button", panel)
    do_action(receive, "SetFocus")
    wait_for("R focused", lambda: focused(receive))
    type_text("10120")
    key(RETURN)
    wait_field("Receive frequency", "10120")
    wait_value("Receive frequency:", "Receive frequency: 10 120.000 kilohertz")

    # Tab follows the reading order, from the transmit field round and back.
    transmit = program.must_find("Transmit frequency", "text", panel)
    do_action(transmit, "SetFocus")
    wait_for("the transmit field focused", lambda: focused_name(panel) == "Transmit frequency")
    visited = []
    for _ in range(len(TAB_ROUND) + 1):
        before = focused_name(panel)
        key(TAB)
        wait_for("the focus to move from %r" % before, lambda: focused_name(panel) != before)
        visited.append(focused_name(panel))
    expected = TAB_ROUND + ["Band 30 m"]
    # The status line's name is its value.
    visited = ["Status:" if name.startswith("Status:") else name for name in visited]
    expected = ["Status:" if name.startswith("Status:") else name for name in expected]
    check(visited == expected, "Tab visits %s, not %s" % (visited, expected))

    # The space bar on any monitor value keys the transmitter while held.
    switch_window("ZARRIKON link monitor")
    wait_for("the monitor focused", lambda: focused_name(monitor))
    check(focused_name(monitor) != "Key", "the focus is on the Key button")
    pyatspi.Registry.generateKeyboardEvent(SPACE_KEYCODE, None, pyatspi.KEY_PRESS)
    wait_value("Key line:", "Key line: transmit, key down")
    wait_for("transmit on the status line",
             lambda: ", transmit," in name_starting("Status:", panel))
    pyatspi.Registry.generateKeyboardEvent(SPACE_KEYCODE, None, pyatspi.KEY_RELEASE)
    wait_value("Key line:", "Key line: receive, key up")

    program.end()
    print("PASS")


main()
