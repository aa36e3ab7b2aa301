#!/usr/bin/env python3
"""A loopback RFC 3161 time-stamping authority for the release checks.

    tsa.py CONFIG PORT_FILE

Listens on 127.0.0.1 (a free port, written into PORT_FILE once it listens)
and answers every POST to /  with `openssl ts -reply -config CONFIG` for the
query it was sent; a POST to /not-a-tsa gets a web page instead, as from a
mistyped address. Runs until it is sent SIGTERM.
"""
import http.server
import os
import signal
import subprocess
import sys
import tempfile


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/not-a-tsa":
            self.answer(200, "text/html", b"<html><body>Welcome</body></html>\n")
            return
        with tempfile.NamedTemporaryFile() as q:
            q.write(query)
            q.flush()
            made = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1],
                                   "-queryfile", q.name], capture_output=True)
        if made.returncode != 0:
            self.answer(500, "text/plain", made.stderr)
        else:
            self.answer(200, "application/timestamp-reply", made.stdout)

    def answer(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(sys.argv[2] + ".part", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.rename(sys.argv[2] + ".part", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
