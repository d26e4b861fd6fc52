#!/usr/bin/env python3
"""The program under a service manager, played by this script: a datagram
socket of its own as $NOTIFY_SOCKET (abstract, as systemd gives it) and a
watchdog of 400 ms. READY=1 comes only once the rigctld port listens: a
connection made the moment it arrives, with no retry, is answered. The
watchdog is pinged while the station ticks. SIGTERM brings STOPPING=1 and
status 0, with --remember's state written: a second run starts on the
frequency the first was tuned to.

Usage: service-notify.py PROGRAM WORK_DIR
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

program, work = os.path.abspath(sys.argv[1]), sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ)
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
    env[name] = os.path.join(work, name.lower())
    os.makedirs(env[name])
runtime = os.path.join(work, "runtime")
os.makedirs(runtime, mode=0o700)
env["XDG_RUNTIME_DIR"] = runtime
env.pop("WATCHDOG_PID", None)

manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
name = "zarrikon-service-test-%d" % os.getpid()
manager.bind("\0" + name)
env["NOTIFY_SOCKET"] = "@" + name
env["WATCHDOG_USEC"] = "400000"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def datagrams(seconds):
    """Every datagram that comes within `seconds`."""
    texts = []
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return texts
        manager.settimeout(left)
        try:
            texts.append(manager.recv(512).decode())
        except socket.timeout:
            return texts


def wait_for(process, wanted, seconds=120):
    """The datagrams up to and with one that begins `wanted`."""
    seen = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if process.poll() is not None:
            fail("the program ended (%s) before %r; it said %r" % (process.returncode, wanted, seen))
        for text in datagrams(0.5):
            seen.append(text)
            if text.startswith(wanted):
                return seen
    fail("no %r within %d s; it said %r" % (wanted, seconds, seen))


def ask(connection, request):
    connection.sendall(request.encode() + b"\n")
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = connection.recv(100)
        if not chunk:
            break
        answer += chunk
    return answer.decode()


def run(port_number, then):
    process = subprocess.Popen(
        [program, "--no-window", "--remember", "--rigctld", "127.0.0.1:%d" % port_number],
        env=env, cwd=work, stderr=subprocess.PIPE)
    try:
        seen = wait_for(process, "READY=1")
        if "READY=1\nSTATUS=tuning the transceiver" not in seen:
            fail("READY came as %r" % seen[-1])
        # At once, no retry: the server listens before READY is told.
        try:
            connection = socket.create_connection(("127.0.0.1", port_number), timeout=30)
        except OSError as error:
            fail("READY=1 came, but the rigctld port refused: %s" % error)
        with connection:
            result = then(connection)
        # Every tick may ping; at most one every 200 ms, so thirty in six
        # seconds, and at least three however loaded the machine is.
        pings = datagrams(6).count("WATCHDOG=1")
        if pings < 3:
            fail("%d watchdog pings in 6 s while ticking" % pings)
        process.send_signal(signal.SIGTERM)
        wait_for(process, "STOPPING=1", 60)
        _, errors = process.communicate(timeout=60)
        if process.returncode != 0:
            fail("exit status %d after SIGTERM: %s" % (process.returncode, errors.decode()))
        return result
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


first = run(free_port(), lambda c: (ask(c, "f"), ask(c, "F 10106000")))
if first != ("14088000\n", "RPRT 0\n"):
    fail("first run answered %r" % (first,))
second = run(free_port(), lambda c: ask(c, "f"))
if second != "10106000\n":
    fail("the second run starts on %r, not the frequency the first was stopped on" % second)
print("ok")
