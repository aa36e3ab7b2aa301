#!/usr/bin/env python3
"""A loopback https site for the browser checks.

    server.py CERT KEY TITLE PORT_FILE LOG_FILE

Listens on a free port of 127.0.0.1 only, writes that port to PORT_FILE once
it accepts connections, and answers every GET with one small page titled
TITLE. Each request goes to LOG_FILE as one line, written whole as it comes
in: the request target exactly as sent, a tab, the User-Agent.
"""
import html
import http.server
import os
import ssl
import sys


def main():
    cert, key, title, port_file, log_file = sys.argv[1:]
    # The icon is inline so that the browser asks for nothing but the page:
    # every logged request is one the launcher caused.
    page = (
        "<!doctype html><html><head><meta charset=utf-8>"
        f"<title>{html.escape(title)}</title><link rel=icon href=\"data:,\">"
        f"</head><body><h1>{html.escape(title)}</h1></body></html>\n"
    ).encode()
    log = os.open(log_file, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            agent = self.headers.get("User-Agent", "")
            line = f"{self.path}\t{agent}\n".replace("\r", " ")
            os.write(log, line.encode("utf-8", "backslashreplace"))
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    # The handshake happens in the request's own thread: a silent client cannot
    # hold up the others.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    # Written whole under another name first, so a reader never sees half a port.
    with open(port_file + ".new", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.rename(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
