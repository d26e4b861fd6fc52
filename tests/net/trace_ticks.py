#!/usr/bin/env python3
"""Checks that a text port trace gained nothing but ticks after a point.

Usage: trace_ticks.py TRACE LINES

The first LINES lines of TRACE are what the run had traced before the
requests under test (after its start-up, with at least one whole tick). A
tick starts with its key-line read (R 889) and loads its words, each in a
frame (W 890 213 ... W 890 212) clocked bit by bit on the data register
(888): the bit is the data line (4) while the clock line (8) is low, taken
as the clock goes high again. The last whole tick within the first LINES
lines is the reference; every tick from it to the end of the trace must read
the same key line and load the same words, and every access outside a frame
must be one the ticks before made. Exit 1, saying where, otherwise.
"""
import sys

CONTROL, DATA, STATUS = 890, 888, 889
FRAME, CLOCK, DATA_LINE = 1, 8, 4


def decode(path):
    """Key reads as (line, value, words) ticks, and the lines outside frames."""
    ticks, outside = [], []
    frame = None  # bits of the open frame
    pending = None  # the data line while the clock is low
    with open(path, encoding="ascii") as trace:
        for number, text in enumerate(trace, 1):
            text = text.rstrip("\n")
            op, address, value = text.split()
            address, value = int(address), int(value)
            if op == "W" and address == CONTROL:
                if value & FRAME and frame is None:
                    frame, pending = [], None
                elif not value & FRAME and frame is not None:
                    word = 0
                    for bit in frame:
                        word = word << 1 | bit
                    if ticks:
                        ticks[-1][2].append((len(frame), word))
                    frame = None
                    continue
                else:
                    outside.append((number, text))
                continue
            if frame is not None and op == "W" and address == DATA:
                if value & CLOCK:
                    if pending is not None:
                        frame.append(pending)
                    pending = None
                else:
                    pending = 1 if value & DATA_LINE else 0
                continue
            if frame is not None:
                continue
            if op == "R" and address == STATUS:
                ticks.append((number, value, []))
            else:
                outside.append((number, text))
    if frame is not None:
        sys.exit("trace_ticks: the trace ends inside a frame")
    return ticks, outside


def main():
    path, before = sys.argv[1], int(sys.argv[2])
    ticks, outside = decode(path)
    # A tick is whole before the point when the next one started by then.
    whole = [i for i in range(len(ticks) - 1) if ticks[i + 1][0] <= before]
    if not whole:
        sys.exit(f"trace_ticks: no whole tick in the first {before} lines")
    first = whole[-1]
    reference = ticks[first]
    allowed = {text for number, text in outside if ticks[0][0] <= number <= before}
    for number, value, words in ticks[first:]:
        if value != reference[1] or words != reference[2]:
            sys.exit(
                f"trace_ticks: from the key read at line {number} to the next: {value} read and "
                f"{words} loaded, not {reference[1]} and {reference[2]} as from line {reference[0]}"
            )
    for number, text in outside:
        if number > reference[0] and text not in allowed:
            sys.exit(f"trace_ticks: line {number} '{text}' is no tick's")
    print(
        f"{len(ticks) - first} ticks from line {reference[0]} on, each the key read "
        f"{reference[1]} and the words {[word for _, word in reference[2]]}"
    )


main()
