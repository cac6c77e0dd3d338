"""A common Python SOAP client (suds) reads the mock as it reads the peer.

The peer's captured answers are served from a small local HTTP server with the captured
service description; the mock runs as a program with a database holding the peer's table
(ID, NAME, AMOUNT, 50 rows). suds reads test, first, next, getRowCount and
getBrowserQueryInfo from both, and what it gives (classes, fields, values) must be the same.
A request suds writes with default-made params is refused with a fault that names the
element the mock cannot read.

Usage: suds_reads_mock_as_peer.py MOCK_PROGRAM FIXTURES_DIR
"""

import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from suds import WebFault
from suds.client import Client
from suds.sudsobject import Object
from suds.wsse import Security, UsernameToken

SERVICE_PATH = "/BrelvoWebTier/services/DataQueryService"
CAPTURED_LOCATION = "http://127.0.0.1:9080" + SERVICE_PATH
USER = "admin"
PASSWORD = "Sd5-suds-only-in-tests"

# The capture that answers each operation; next has none, so first's answers it renamed.
CAPTURES = {
    "test": ("test.http", None),
    "first": ("first-2rows.http", None),
    "next": ("first-2rows.http", "next"),
    "getRowCount": ("getRowCount.http", None),
    "getBrowserQueryInfo": ("getBrowserQueryInfo.http", None),
}

# The first element of suds' empty params that the mock cannot read is named.
EMPTY_PARAMS_FAULT = ("the parameter 'params' cannot be read: the element 'disableAllLinks' "
                      "holds no value where a boolean (true, false, 1 or 0) belongs")

# What each operation is called with: (name, arguments).
CALLS = [
    ("test", lambda p: (p,)),
    ("first", lambda p: ("KTRVItemBrowser", p, 2, False)),
    ("next", lambda p: ("KTRVItemBrowser", p, 2, False, 0)),
    ("getRowCount", lambda p: ("KTRVItemBrowser", p)),
    ("getBrowserQueryInfo", lambda p: ("KTRVItemBrowser", 0, 0, "en")),
]


def read_capture(fixtures, name, renamed):
    with open(os.path.join(fixtures, name), "rb") as f:
        raw = f.read()
    head, body = raw.split(b"\r\n\r\n", 1)
    status = int(head.split(b" ")[1])
    if renamed:
        body = body.replace(b"firstResponse", renamed.encode() + b"Response")
        body = body.replace(b"firstReturn", renamed.encode() + b"Return")
    return status, body


def serve_captures(fixtures):
    """A local peer that answers each operation with its capture; answers its URL."""
    with open(os.path.join(fixtures, "DataQueryService.wsdl"), "rb") as f:
        wsdl = f.read()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            location = "http://127.0.0.1:%d%s" % (self.server.server_port, SERVICE_PATH)
            self.answer(200, wsdl.replace(CAPTURED_LOCATION.encode(), location.encode()))

        def do_POST(self):
            request = self.rfile.read(int(self.headers["Content-Length"]))
            body = request.split(b"Body", 1)[1]
            operation = re.search(rb"<(?:\w+:)?(\w+)", body).group(1).decode()
            if operation not in CAPTURES:
                self.answer(500, b"no capture for " + operation.encode())
                return
            self.answer(*read_capture(fixtures, *CAPTURES[operation]))

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d%s" % (server.server_port, SERVICE_PATH)


class RunningMock:
    """The mock program on a free port; stopped with SIGTERM."""

    def __init__(self, program, folder, arguments):
        env = dict(os.environ, DATAQUERY_MOCK_PASSWORD=PASSWORD,
                   XDG_DATA_HOME=os.path.join(folder, "data"))
        self.log_path = os.path.join(folder, "mock-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([program, "--port", "0"] + arguments, env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        self.url = None
        deadline = time.monotonic() + 20
        while self.url is None:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the mock did not start: " + self.text())
            found = re.search(r"listening on (http://\S+)", self.text())
            if found:
                self.url = found.group(1)
            else:
                time.sleep(0.02)

    def text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(20)
        self.log.close()
        if code != 0:
            raise RuntimeError("the mock ended with %d: %s" % (code, self.text()))


def peer_database(program, folder):
    """The mock's sample database with KTRVItemBrowser on the peer's table."""
    RunningMock(program, folder, []).stop()  # creates the sample database
    path = os.path.join(folder, "data", "dataquery-mock", "sample.db")
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE peer_items (ID INTEGER PRIMARY KEY, NAME TEXT, AMOUNT TEXT)")
    db.executemany("INSERT INTO peer_items VALUES (?, ?, ?)",
                   [(i, "Item %d" % i, "%d.50" % (i * 10)) for i in range(1, 51)])
    changed = db.execute(
        "UPDATE dataquery_browsers SET table_name = 'peer_items', "
        "columns = 'ID:Integer,NAME:String,AMOUNT:Float' WHERE browser_name = 'KTRVItemBrowser'"
    ).rowcount
    db.commit()
    db.close()
    if changed != 1:
        raise RuntimeError("the sample database has no KTRVItemBrowser")
    return path


def client(url):
    c = Client(url + "?wsdl", cache=None, timeout=30)
    security = Security()
    security.tokens.append(UsernameToken(USER, PASSWORD))
    c.set_options(wsse=security)
    return c


def shape(value):
    """What suds made of a value: classes, fields in order, and values with their types."""
    if isinstance(value, Object):
        return (value.__class__.__name__, [(k, shape(v)) for k, v in value])
    if isinstance(value, list):
        return [shape(v) for v in value]
    return (type(value).__name__, value)


def first_difference(a, b, path="result"):
    if type(a) is not type(b):
        return "%s: %r against %r" % (path, a, b)
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: %d items against %d" % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            found = first_difference(x, y, "%s[%d]" % (path, i))
            if found:
                return found
        return None
    if isinstance(a, tuple) and len(a) == 2 and isinstance(a[1], list):
        if a[0] != b[0]:
            return "%s: class %s against %s" % (path, a[0], b[0])
        names_a = [k for k, _ in a[1]]
        names_b = [k for k, _ in b[1]]
        if names_a != names_b:
            return "%s: fields %s against %s" % (path, names_a, names_b)
        for (k, x), (_, y) in zip(a[1], b[1]):
            found = first_difference(x, y, path + "." + k)
            if found:
                return found
        return None
    return None if a == b else "%s: %r against %r" % (path, a, b)


def main():
    program, fixtures = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        database = peer_database(program, folder)
        captures, capture_url = serve_captures(fixtures)
        mock = RunningMock(program, folder, ["--data", database])
        try:
            peer = client(capture_url)
            # The mock serves its own description, with its own address in it.
            local = client(mock.url)
            for operation, arguments in CALLS:
                expected = shape(getattr(peer.service, operation)(*arguments(None)))
                got = shape(getattr(local.service, operation)(*arguments(None)))
                difference = first_difference(got, expected)
                if difference:
                    failures.append("%s, mock against peer: %s" % (operation, difference))
                else:
                    print("%s: the same" % operation)
            # Rows as records, not lists of texts.
            rows = local.service.first("KTRVItemBrowser", None, 2, False).rows
            if rows[0].columns[0].columnAlias != "ID":
                failures.append("first: rows[0].columns[0].columnAlias is %r"
                                % rows[0].columns[0].columnAlias)

            # Params as suds makes them: every element there, empty.
            params = local.factory.create("{urn:dataquery.webtier.brelvo.com}DataQueryParams")
            try:
                local.service.test(params)
                failures.append("test with empty params: answered, not refused")
            except WebFault as fault:
                text = str(fault.fault.faultstring)
                print("test with empty params: " + text)
                if text != EMPTY_PARAMS_FAULT:
                    failures.append("test with empty params: the fault says %r, not %r"
                                    % (text, EMPTY_PARAMS_FAULT))
        finally:
            mock.stop()
            captures.shutdown()
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
