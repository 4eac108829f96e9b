#!/usr/bin/python3
"""Serves one folder over HTTP and anonymous FTP on 127.0.0.1: the download
side of the test network's custom games. Python's own HTTP server and
pyftpdlib (Debian: python3-pyftpdlib) do the serving.

usage: mod_file_servers.py --root DIR --ready FILE [--http PORT] [--ftp PORT]
                           [--short NAME]...
Port 0 (the default) takes any free port. Once both listen, FILE gets the
lines "http PORT" and "ftp PORT". A --short NAME file is announced over HTTP
with a length larger than it has, as a server that breaks off would send it.
Files under the folder "nohead/" refuse HEAD (405) and are served to GET,
and "/redirect/PATH" answers both with a redirect (302) to "/PATH".
Ends on SIGTERM or SIGINT, or when its parent goes away.
"""
import argparse
import functools
import http.server
import logging
import os
import signal
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(http.server.SimpleHTTPRequestHandler):
    short = set()

    def log_message(self, fmt, *args):
        pass

    def _short_name(self):
        name = self.path.split("?", 1)[0].lstrip("/")
        return name if name in self.short else None

    def _send_short(self, body):
        name = self._short_name()
        with open(os.path.join(self.directory, name), "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data) + 4096))
        self.end_headers()
        if body:
            self.wfile.write(data)
        self.close_connection = True

    def _redirect(self):
        path = self.path.split("?", 1)[0]
        if not path.startswith("/redirect/"):
            return False
        self.send_response(302)
        self.send_header("Location", path[len("/redirect"):])
        self.send_header("Content-Length", "0")
        self.end_headers()
        return True

    def do_GET(self):
        if self._redirect():
            return None
        if self._short_name():
            return self._send_short(True)
        return super().do_GET()

    def do_HEAD(self):
        if self._redirect():
            return None
        if self.path.startswith("/nohead/"):
            self.send_error(405, "HEAD not allowed")
            return None
        if self._short_name():
            return self._send_short(False)
        return super().do_HEAD()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", required=True)
    ap.add_argument("--ready", required=True)
    ap.add_argument("--http", type=int, default=0)
    ap.add_argument("--ftp", type=int, default=0)
    ap.add_argument("--short", action="append", default=[])
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    logging.basicConfig(level=logging.ERROR)

    Handler.short = set(args.short)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", args.http),
                                            functools.partial(Handler, directory=root))
    httpd.daemon_threads = True

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm="elr")
    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.banner = "Korvane test network files"
    ftpd = FTPServer(("127.0.0.1", args.ftp), handler)

    tmp = args.ready + ".tmp"
    with open(tmp, "w") as f:
        f.write("http %d\nftp %d\n" % (httpd.server_address[1], ftpd.address[1]))
    os.replace(tmp, args.ready)

    stop = threading.Event()

    def on_signal(*_):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    parent = os.getppid()
    while not stop.is_set():
        ftpd.serve_forever(timeout=0.2, blocking=False)
        if os.getppid() != parent:
            break
        time.sleep(0.01)
    httpd.shutdown()
    ftpd.close_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
