#!/usr/bin/env python3
"""The flrig server of the built program against real clients.

  flrig_clients.py python PROGRAM          Python's xmlrpc.client and raw HTTP
  flrig_clients.py hamlib PROGRAM RIGCTL   hamlib's rigctl, model 4 (FLRig)
  flrig_clients.py chain PROGRAM RIGCTLD RIGCTL
                                           hamlib's rigctld, model 4, in front
                                           of the program, and rigctl model 2
                                           (NET rigctl) as the client through it

Exit 77 (skipped) when the client is missing. The program starts without a
window on a free loopback port; its start-up state is 20 m, RTTY, both
frequencies 14088 kHz, split off, key up.
"""

import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xmlrpc.client

PROGRAM = ""
RIGCTL = ""
DEADLINE = 60.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port, process):
    """Whether something listens on the port before the deadline, while the
    process runs."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end and process.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Server:
    """The program serving flrig on a free port, until stopped; with
    `rigctld`, its rigctld server too, on `rigctld_port`."""

    def __init__(self, rigctld=False):
        self.rigctld = rigctld
        self.rigctld_port = None

    def __enter__(self):
        for _ in range(5):
            self.port = free_port()
            command = [PROGRAM, "--flrig", str(self.port), "--no-window"]
            if self.rigctld:
                self.rigctld_port = free_port()
                command += ["--rigctld", str(self.rigctld_port)]
            self.process = subprocess.Popen(
                command, stdout=subprocess.DEVNULL,
                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            if listening(self.port, self.process) and (
                    not self.rigctld or listening(self.rigctld_port, self.process)):
                return self
            self.stop()
        raise RuntimeError("the program did not serve flrig")

    def ask(self, line):
        """One request to the program's own rigctld port; its answer."""
        with socket.create_connection(("127.0.0.1", self.rigctld_port), timeout=DEADLINE) as s:
            s.sendall(line.encode() + b"\n")
            s.shutdown(socket.SHUT_WR)
            answer = b""
            while chunk := s.recv(4096):
                answer += chunk
        return answer.decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __exit__(self, *exc):
        self.stop()


def call_xml(method, params_xml=""):
    return ("<?xml version=\"1.0\"?>\r\n<methodCall><methodName>%s</methodName>\r\n%s"
            "</methodCall>\r\n" % (method, "<params>%s</params>" % params_xml if params_xml else ""))


def request(port, head_lines, body, read_all=True):
    """Sends one request on a new connection; the whole answer and whether
    the server closed the connection after it."""
    with socket.create_connection(("127.0.0.1", port), timeout=DEADLINE) as s:
        data = body.encode()
        head = "".join(line + "\r\n" for line in head_lines)
        head += "Content-Length: %d\r\n\r\n" % len(data)
        s.sendall(head.encode() + data)
        answer = b""
        closed = False
        while True:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                closed = True
                break
            answer += chunk
            if not read_all and answer.endswith(b"</methodResponse>\n"):
                break
        return answer.decode(), closed


class PythonClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server().__enter__()
        cls.rig = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/" % cls.server.port)
        cls.rpc2 = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % cls.server.port)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        # Each test starts from 20 m, split off, side A, RTTY.
        self.rig.rig.set_split(0)
        self.rig.rig.set_AB("A")
        self.rig.rig.set_vfoA(14088000.0)
        self.rig.rig.set_mode("RTTY")

    def test_reads_have_flrigs_types(self):
        cases = [
            ("main.get_version", str), ("rig.get_xcvr", "ZARRIKON"),
            ("rig.get_vfo", "14088000"), ("rig.get_vfoA", "14088000"),
            ("rig.get_vfoB", "14088000"), ("rig.get_AB", "A"), ("rig.get_mode", "RTTY"),
            ("rig.get_modeA", "RTTY"), ("rig.get_modeB", "RTTY"),
            ("rig.get_modes", ["CW", "RTTY"]), ("rig.get_split", 0), ("rig.get_ptt", 0),
            ("rig.get_bw", ["NONE", ""]), ("rig.get_bws", [["Bandwidth", "NONE"]]),
            ("rig.get_sideband", "L"), ("rig.get_smeter", "0"), ("rig.get_pwrmeter", "0"),
            ("rig.get_notch", 0), ("rig.cwio_get_wpm", 20),
        ]
        for proxy in (self.rig, self.rpc2):
            for method, want in cases:
                got = getattr(proxy, method)()
                if want is str:
                    self.assertIsInstance(got, str, method)
                else:
                    self.assertEqual(got, want, method)
                    self.assertIs(type(got), type(want), method)
        methods = self.rig.system.listMethods()
        for name in ("rig.get_vfo", "rig.set_vfoB", "main.set_frequency", "rig.get_bws"):
            self.assertIn(name, methods)

    def test_sets(self):
        self.assertEqual(self.rpc2.rig.set_vfoA(7030000.0), "")
        self.assertEqual(self.rig.rig.get_vfoA(), "7030000")
        self.assertEqual(self.rig.rig.get_vfoB(), "7030000")
        self.assertEqual(self.rig.rig.set_frequency(10120000), 1)
        self.assertEqual(self.rig.main.set_frequency("14074000"), 1)
        self.assertEqual(self.rig.rig.get_vfo(), "14074000")
        self.rig.rig.set_split(1)
        self.assertEqual(self.rig.rig.get_split(), 1)
        self.rig.rig.set_vfoB(14100000.0)
        self.assertEqual(self.rig.rig.get_vfoB(), "14100000")
        self.assertEqual(self.rig.rig.get_vfoA(), "14074000")
        self.rig.rig.set_AB("B")
        self.assertEqual(self.rig.rig.get_vfo(), "14100000")
        self.rig.rig.set_modeA("CW")
        self.assertEqual(self.rig.rig.get_modeB(), "CW")
        self.assertEqual(self.rig.rig.get_sideband(), "U")

    def test_faults(self):
        cases = [
            ("rig.get_bwA", (), "rig.get_bwA: unknown method name"),
            ("rig.set_ptt", (1,), "rig.set_ptt: refused, the key line is the operator's "
                                  "(unknown to this radio, nothing changed)"),
            ("rig.set_vfoB", (7030000.0,), "rig.set_vfoB: refused, transmitter: 7030 kHz is "
                                           "outside 20 m (14000-14350 kHz) (unknown to this "
                                           "radio, nothing changed)"),
        ]
        for method, args, text in cases:
            with self.assertRaises(xmlrpc.client.Fault) as caught:
                getattr(self.rig, method)(*args)
            self.assertEqual(caught.exception.faultString, text)
        self.assertEqual(self.rig.rig.get_vfoB(), "14088000")
        self.assertEqual(self.rig.rig.get_ptt(), 0)

    def test_wire_form_keep_alive_and_http10(self):
        port = self.server.port
        body = call_xml("rig.set_vfoA", "<param><value><double>1.4074e+07</double></value></param>")
        head = ["POST /RPC2 HTTP/1.1", "Host: x", "Content-Type: text/xml"]
        with socket.create_connection(("127.0.0.1", port), timeout=DEADLINE) as s:
            for _ in range(2):  # two requests on one connection
                data = body.encode()
                s.sendall(("\r\n".join(head) + "\r\nContent-Length: %d\r\n\r\n" % len(data))
                          .encode() + data)
                answer = b""
                while not answer.endswith(b"</methodResponse>\n"):
                    chunk = s.recv(65536)
                    self.assertTrue(chunk, "closed after %r" % answer)
                    answer += chunk
                self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
                self.assertIn(b"\r\n\r\n<?xml version=\"1.0\"?>\n<methodResponse>", answer)
        self.assertEqual(self.rig.rig.get_vfoA(), "14074000")
        answer, closed = request(port, ["POST / HTTP/1.0", "Connection: close",
                                        "Content-Type: text/xml"], call_xml("rig.get_vfoA"))
        self.assertTrue(closed)
        self.assertTrue(answer.startswith("HTTP/1.1 200 OK\r\n"), answer)
        self.assertTrue(answer.endswith("<value>14074000</value></param></params>"
                                        "</methodResponse>\n"), answer)

    def test_refused_before_the_body_changes_nothing(self):
        port = self.server.port
        body = call_xml("rig.set_vfoA", "<param><value><double>7030000</double></value></param>")
        cases = [
            (["POST /RPC2 HTTP/1.1", "Content-Type: text/xml",
              "Origin: http://example.com"], "HTTP/1.1 403 Forbidden\r\n"),
            (["POST / HTTP/1.1", "Content-Type: text/plain"],
             "HTTP/1.1 415 Unsupported Media Type\r\n"),
            (["POST / HTTP/1.1", "Content-Type: application/x-www-form-urlencoded"],
             "HTTP/1.1 415 Unsupported Media Type\r\n"),
            (["POST / HTTP/1.1"], "HTTP/1.1 415 Unsupported Media Type\r\n"),
            (["PUT / HTTP/1.1", "Content-Type: text/xml"], "HTTP/1.1 405 Method Not Allowed\r\n"),
        ]
        for head, status in cases:
            answer, closed = request(port, head, body)
            self.assertTrue(answer.startswith(status), (head, answer))
            self.assertTrue(closed, head)
            self.assertEqual(self.rig.rig.get_vfoA(), "14088000", head)
        # application/xml with a charset is XML.
        answer, _ = request(port, ["POST / HTTP/1.1", "Connection: close",
                                   "Content-Type: application/xml; charset=utf-8"], body)
        self.assertTrue(answer.startswith("HTTP/1.1 200 OK\r\n"), answer)
        self.assertEqual(self.rig.rig.get_vfoA(), "7030000")
        # A body past the bound is refused by its length, unread.
        answer, closed = request(port, ["POST / HTTP/1.1", "Content-Type: text/xml"],
                                 body + " " * 20000)
        self.assertTrue(answer.startswith("HTTP/1.1 413 "), answer)
        self.assertTrue(closed)

    def test_half_sent_request_stalls_no_one(self):
        # One client sends half a request and waits; another is answered.
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=DEADLINE) as s:
            s.sendall(b"POST / HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: 500\r\n"
                      b"\r\n<methodCall><methodName>rig.set_vfoA</methodName>")
            self.assertEqual(self.rig.rig.set_vfoA(14100000.0), "")
            self.assertEqual(self.rig.rig.get_vfoA(), "14100000")
            # Not HTTP at all: 400, closed; the others go on.
            answer, closed = request(self.server.port, ["GARBAGE"], "")
            self.assertTrue(answer.startswith("HTTP/1.1 400 Bad Request\r\n"), answer)
            self.assertTrue(closed)
            self.assertEqual(self.rig.rig.get_vfoA(), "14100000")


def hamlib():
    if not RIGCTL or not os.access(RIGCTL, os.X_OK):
        print("SKIP: hamlib's rigctl not found at %r" % RIGCTL)
        return 77
    with Server(rigctld=True) as server:
        address = "127.0.0.1:%d" % server.port
        run = subprocess.run(
            [RIGCTL, "-m", "4", "-r", address, "f", "F", "7030000", "m", "M", "CW", "0",
             "s", "S", "1", "VFOB", "i", "V", "VFOB", "v", "t"],
            capture_output=True, text=True, timeout=300)
        print(run.stdout, run.stderr)
        lines = run.stdout.split()
        # f; m (mode, passband); s (split, its VFO); i; v; t. The side V
        # chooses is the connection's own, so v reads it back.
        want = ["14088000", "RTTY", "0", "0", "VFOA", "7030000", "VFOB", "0"]
        failed = run.returncode != 0 or lines != want
        check = xmlrpc.client.ServerProxy("http://%s/" % address)
        state = (check.rig.get_vfoA(), check.rig.get_mode(), check.rig.get_split())
        print("after:", state)
        if state != ("7030000", "CW", 1):
            failed = True
        # Out of band: 3000 kHz lies in no band. The refusal's fault holds
        # "unknown", which the backend reports as "Feature not available"
        # (rigctl then stops); the radio stays where it was.
        check.rig.set_split(0)
        refused = subprocess.run([RIGCTL, "-m", "4", "-r", address, "F", "3000000"],
                                 capture_output=True, text=True, timeout=300)
        print(refused.stdout, refused.stderr)
        if "Feature not available" not in refused.stdout + refused.stderr:
            failed = True
        if check.rig.get_vfoA() != "7030000":
            failed = True
        failed |= wsjtx(server, check)
    return 1 if failed else 0


def wsjtx(server, check):
    """WSJT-X with Split operation "Rig" and Mode "USB" choosing 15 m, which
    the radio lacks, then quitting: split on, the receiver alone to
    21074 kHz (the receiver tunes 400-30000 kHz), the mode the backend
    cannot map sent as "ERROR" and answered as flrig answers it, then split
    off, which takes the receiver back to the transmitter on 40 m rather
    than being refused. Through the FLRig backend (model 4) on the flrig
    port, and through NET rigctl (model 2) on the rigctld port, where USB is
    refused and so left out. True when something failed."""
    failed = False
    for model, port, mode in (("4", server.port, ["M", "USB", "0"]),
                              ("2", server.rigctld_port, [])):
        check.rig.set_split(0)
        check.rig.set_vfoA(7074000.0)
        address = "127.0.0.1:%d" % port
        run = subprocess.run(
            [RIGCTL, "-m", model, "-r", address, "S", "1", "VFOB", "F", "21074000"] + mode +
            ["S", "0", "VFOA", "s"], capture_output=True, text=True, timeout=300)
        print("model", model, run.stdout, run.stderr[-3000:])
        # Every request done; s (split, its VFO). The frequencies are read
        # back below from the radio itself: rigctl's library answers f from
        # what it last set, and i with 0 while split is off.
        want = ["0", "VFOA"]
        if run.returncode != 0 or run.stdout.split() != want:
            print("WSJT-X's sequence, model %s: %r, not %r" % (model, run.stdout.split(), want))
            failed = True
        state = [server.ask(r) for r in ("f", "i", "m", "s")]
        print("after:", state)
        if state != ["7074000\n", "7074000\n", "CW\n0\n", "0\nVFOA\n"]:
            failed = True
    return failed


def chain():
    """rigctld -m 4 in front of the flrig port, rigctl -m 2 through it: the
    answers are the radio's, and the radio's state read back on the
    program's own rigctld port is what the requests made it."""
    rigctld, rigctl = sys.argv[3], sys.argv[4]
    for tool in (rigctld, rigctl):
        if not tool or not os.access(tool, os.X_OK):
            print("SKIP: hamlib's %r not found" % tool)
            return 77
    failed = False
    with Server(rigctld=True) as server:
        front = None
        try:
            for _ in range(5):
                front_port = free_port()
                with tempfile.TemporaryFile("w+") as errors:
                    front = subprocess.Popen(
                        [rigctld, "-m", "4", "-r", "127.0.0.1:%d" % server.port,
                         "-T", "127.0.0.1", "-t", str(front_port)],
                        stdout=subprocess.DEVNULL, stderr=errors)
                    if listening(front_port, front):
                        break
                    front.kill()
                    front.wait()
                    errors.seek(0)
                    print("rigctld -m 4 did not listen:", errors.read()[-2000:])
                front = None
            if front is None:
                return 1
            address = "127.0.0.1:%d" % front_port
            run = subprocess.run(
                [rigctl, "-m", "2", "-r", address, "f", "F", "7030000", "m", "M", "CW", "0",
                 "s", "S", "1", "VFOB", "i", "V", "VFOB", "t"],
                capture_output=True, text=True, timeout=300)
            print(run.stdout, run.stderr)
            # f: the start-up's 14088 kHz; m: RTTY, no passband; s: split
            # off, the transmitter on A; i: the transmitter, which took the
            # receiver's 7030 kHz while split was off; t: key up.
            want = ["14088000", "RTTY", "0", "0", "VFOA", "7030000", "0"]
            if run.returncode != 0 or run.stdout.split() != want:
                print("through the chain: %r, not %r" % (run.stdout.split(), want))
                failed = True
            # Read back on the program's own rigctld port: 40 m, CW, split
            # on with the transmitter on 7030 kHz.
            state = [server.ask(r) for r in ("f", "i", "m", "s")]
            print("after:", state)
            if state != ["7030000\n", "7030000\n", "CW\n0\n", "1\nVFOB\n"]:
                failed = True
            # A frequency in no band is refused through the chain too (how
            # rigctl words the error differs between hamlib's versions);
            # the radio stays where it was.
            refused = subprocess.run([rigctl, "-m", "2", "-r", address, "F", "3000000"],
                                     capture_output=True, text=True, timeout=300)
            print(refused.returncode, refused.stdout, refused.stderr[-3000:])
            if "error" not in (refused.stdout + refused.stderr).lower():
                print("F 3000000 through the chain was not refused")
                failed = True
            if server.ask("f") != "7030000\n":
                failed = True
        finally:
            if front is not None and front.poll() is None:
                front.terminate()
                try:
                    front.wait(timeout=DEADLINE)
                except subprocess.TimeoutExpired:
                    front.kill()
                    front.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    mode, PROGRAM = sys.argv[1], sys.argv[2]
    if mode == "chain":
        sys.exit(chain())
    if mode == "hamlib":
        RIGCTL = sys.argv[3] if len(sys.argv) > 3 else ""
        sys.exit(hamlib())
    sys.argv = sys.argv[:1]
    unittest.main(verbosity=2)
