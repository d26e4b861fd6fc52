#!/usr/bin/env python3
"""Replays what not1mm, CQRLOG and MSHV send to a rigctld, one connection per
logger, to the program and to hamlib's own rigctld with its dummy rig, and
compares the shapes of the answers request by request: the extended
headers with the VFO and arguments they echo, the keys, the number of
values and the status lines. Values differ (the dummy rig is another radio);
so do a few statuses, listed below with the reason.
Then a sequence of frequency, RIT, XIT and split requests is replayed to
both and its answers compare value for value: what f, i, j, z, u and s
mean there is hamlib's.

Usage: logger_replay.py PROGRAM RIGCTLD
Exit 77 (skipped) when either program is missing.
"""

import os
import re
import socket
import subprocess
import sys
import time

# What this radio answers on purpose where the dummy rig, which has a keyer,
# levels and a power switch, answers otherwise.
REFUSED = {
    "+b CQ TEST": "RPRT -11",  # no keyer a client can reach
    "+\\stop_morse": "RPRT -11",
    "L KEYSPD 25": "RPRT -11",  # no level can be set
    "+L VFOA KEYSPD 25": "RPRT -11",
    "U SYNC 0": "RPRT -11",  # the dummy rig has SYNC; hamlib answers -11 for a rig without it
}

# not1mm: the VFO option on connect, then a VFO in every request.
NOT1MM = [
    "+\\set_vfo_opt 1",
    "\\chk_vfo",
    "f VFOA",
    "F VFOA 7030000",
    "m VFOA",
    "M VFOA CW 0",
    "t VFOA",
    "s VFOA",
    "i VFOB",
    "+f VFOA",
    "+F VFOA 7031000",
    "+M VFOA CW 0",
    "+M VFOA ?",
    "+m VFOB",
    "+v",
    "+V VFOA",
    "+\\get_vfo_info VFOA",
    "+L VFOA KEYSPD 25",
    "+\\set_vfo_opt 0",
    "+f",
]

# CQRLOG: chk_vfo, the caps, then its one-line poll; its keyer's commands.
CQRLOG = [
    "+\\chk_vfo",
    "+\\dump_caps",
    "+f +m +v",
    "+f +m +v",
    "+b CQ TEST",
    "+\\stop_morse",
    "L KEYSPD 25",
    "U SYNC 0",
    "M ?",
    "U ?",
    "G ?",
]

# MSHV: the rig's information first, then chk_vfo.
MSHV = ["\\get_rig_info", "+\\get_rig_info", "\\chk_vfo"]

# RIT and XIT as hamlib means them, compared value for value, not only in
# shape: f and i are the VFOs without the offset, j and z the offsets, u
# whether each is on, s a split only where one was set. The dummy rig keeps
# VFOB apart, so each F is followed by one on VFOB (not I, which in 4.7.2
# turns split on), a frequency this radio, split off, already has there.
def both(hertz):
    return [f"F {hertz}", "V VFOB", f"F {hertz}", "V VFOA"]


OFFSETS = [
    *both(14070000),
    "J 500", "U RIT 1",
    "f", "j", "u RIT", "s", "i", "+s",
    *both(14071000), "f", "i", "j", "u RIT",
    "U RIT 0", "u RIT", "f", "i", "s",
    "Z -1000", "U XIT 1",
    "f", "z", "u XIT", "s", "i", "+f", "+z",
    *both(14072000), "f", "i", "z",
    "U XIT 0", "u XIT", "f", "i", "s",
    "S 1 VFOB", "I 14073000", "s", "f", "i",
    "S 0 VFOA", *both(14072000), "s", "f", "i",
]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(port, deadline=60.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


SENTINEL = re.compile(r"get_info:[^\n]*\nInfo: [^\n]*\nRPRT 0\n$")


def answer_to(conn, request):
    """Sends one line, then "+_" whose answer is known to end it: the
    answer to the line is everything before get_info's."""
    conn.sendall((request + "\n+_\n").encode())
    data = ""
    end = time.monotonic() + 60
    while time.monotonic() < end:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk.decode(errors="replace")
        found = SENTINEL.search(data)
        if found:
            return data[: found.start()]
    raise RuntimeError(f"no end to the answer to {request!r}: {data!r}")


def shape(answer, request):
    records = answer.split("\n")
    if records and records[-1] == "":
        records.pop()
    out = []
    caps = "dump_caps" in request
    for r in records:
        if r.startswith("RPRT "):
            out.append(r)
        elif caps:
            # hamlib's dumpcaps: the label of each line that is not a list's
            # entry (those start with a tab and differ with the rig).
            # The ranges carry the rig's own labels ("for Dummy#1").
            if not r.startswith("\t") and r and not r.startswith("Warning--"):
                label = r.split(":")[0] + ":" if ":" in r else r
                out.append(re.sub(r" for .*:$", " for ...:", label))
        elif r.startswith(("get_", "set_", "dump_", "send_", "stop_", "vfo_")) and ":" in r:
            out.append(r)  # a header: name, VFO and arguments as echoed
        elif ": " in r:
            out.append(r.split(": ")[0] + ": ...")
        elif "=" in r:
            out.append(r.split("=")[0] + "=...")
        else:
            out.append("value" if r else "")
    return out


def replay(port, requests):
    conn = socket.create_connection(("127.0.0.1", port), timeout=60)
    answers = [answer_to(conn, r) for r in requests]
    conn.close()
    return answers


def main():
    program, rigctld = sys.argv[1], sys.argv[2]
    if not os.access(rigctld, os.X_OK):
        print(f"skipped: hamlib 4.7.2's rigctld ({rigctld}) is not built here: scripts/test.sh "
              "builds it with scripts/hamlib.sh and configures with -DZARRIKON_HAMLIB_PREFIX=DIR")
        return 77
    if not os.access(program, os.X_OK):
        print(f"skipped: {program} is missing")
        return 77
    ours_port, theirs_port = free_port(), free_port()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    ours = subprocess.Popen([program, "--no-window", "--rigctld", str(ours_port)], env=env,
                            stderr=subprocess.DEVNULL)
    theirs = subprocess.Popen([rigctld, "-m", "1", "-T", "127.0.0.1", "-t", str(theirs_port)],
                              stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    failures = 0
    try:
        if not wait_for(ours_port) or not wait_for(theirs_port):
            print("a server did not start")
            return 1
        ours_answers = replay(ours_port, OFFSETS)
        theirs_answers = replay(theirs_port, OFFSETS)
        for request, a, b in zip(OFFSETS, ours_answers, theirs_answers):
            # With split off, hamlib 4.7.2 answers the TX VFO "None" and i
            # 0 where 4.5.4 answered VFOA and VFOB's frequency; this radio
            # keeps 4.5.4's answers, which every client reads. The split
            # itself, and i while split is on, compare as they stand.
            if request in ("s", "+s"):
                b = b.replace("None", "VFOA")
            if request == "i" and b == "0\n":
                print(f"skip offsets {request!r:26} {a!r} (4.7.2: 0 with split off)")
                continue
            ok = a == b
            failures += not ok
            print(f"{'ok  ' if ok else 'DIFF'} offsets {request!r:26} {a!r}")
            if not ok:
                print(f"     rigctld: {b!r}")
        for name, requests in (("not1mm", NOT1MM), ("CQRLOG", CQRLOG), ("MSHV", MSHV)):
            ours_answers = replay(ours_port, requests)
            theirs_answers = replay(theirs_port, requests)
            for request, a, b in zip(requests, ours_answers, theirs_answers):
                got, want = shape(a, request), shape(b, request)
                if request in REFUSED and want and want[-1].startswith("RPRT"):
                    want[-1] = REFUSED[request]
                ok = got == want
                failures += not ok
                print(f"{'ok  ' if ok else 'DIFF'} {name:7} {request!r:26} {' | '.join(got)[:150]}")
                if not ok:
                    print(f"     ours:   {a!r}\n     rigctld: {b!r}")
    finally:
        for p in (ours, theirs):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
