#!/usr/bin/env python3
"""A loopback static web host for the repository checks.

    serve.py FOLDER PORT_FILE

Serves the files under FOLDER (looked up anew for each request, so FOLDER
may be a symbolic link that is pointed elsewhere meanwhile) on 127.0.0.1, a
free port written into PORT_FILE once it listens. Runs until it is sent
SIGTERM.
"""
import functools
import http.server
import os
import signal
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # A client that stops reading (a download it refuses) is no error here.
    def handle_error(self, request, client_address):
        pass


def main():
    folder, port_file = sys.argv[1], sys.argv[2]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = Server(
        ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    with open(port_file + ".new", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.rename(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
