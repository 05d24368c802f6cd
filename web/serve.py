#!/usr/bin/env python3
"""Serves a folder (TALVEN's built page) on this machine only, at 127.0.0.1.

Usage: serve.py FOLDER [PORT]   (PORT 0 takes any free port)

Prints the page's address once it is being served; stops on Ctrl+C. Every
file goes out with the type that browsers need (application/wasm for
WebAssembly, which they compile while it downloads), gzipped to a browser
that takes it (the page is a third of its size so; the folder's own address
gives its index.html, gzipped too), and no caching beyond revalidation: each
answer carries an ETag, and a browser that already holds that very file is
told so (304) instead of being sent it again, so a rebuilt page is picked up
on the next reload and an unchanged one costs no download.
"""

import functools
import gzip
import hashlib
import http.server
import io
import os
import sys
import threading

HOST = "127.0.0.1"


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers revalidate (If-None-Match) only what an HTTP/1.1 server sent.
    protocol_version = "HTTP/1.1"
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".html": "text/html; charset=utf-8",
        ".webmanifest": "application/manifest+json",
        ".png": "image/png",
    }
    # Types worth compressing (PNG is compressed already).
    COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest", ".json")

    def file_path(self):
        """The file an address names: a folder's address names its index.html."""
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        return path

    def body(self, path):
        """The bytes to send for the file (a stand-in host may send others)."""
        with open(path, "rb") as f:
            return f.read()

    def send_head(self):
        """Sends a file with its ETag, gzipped when the browser takes gzip, or
        304 when the browser already holds it; else as the base class does."""
        path = self.file_path()
        if not os.path.isfile(path):
            return super().send_head()
        try:
            data = self.body(path)
        except OSError:
            return super().send_head()
        gzipped = path.endswith(self.COMPRESSED) and "gzip" in self.headers.get("Accept-Encoding", "")
        tag = '"%s%s"' % (hashlib.sha256(data).hexdigest()[:32], "-gzip" if gzipped else "")
        if tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return None
        if gzipped:
            data = gzip.compress(data, compresslevel=6, mtime=0)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        if gzipped:
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("ETag", tag)
        self.end_headers()
        return io.BytesIO(data)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.quiet:
            return
        super().log_message(format, *args)


def start(folder, port=0, quiet=True, handler_class=Handler):
    """Serves the folder from a background thread; returns the server, whose
    address is server.url. server.shutdown() stops it."""
    handler = functools.partial(handler_class, directory=folder)
    server = http.server.ThreadingHTTPServer((HOST, port), handler)
    server.quiet = quiet
    server.daemon_threads = True
    server.url = f"http://{HOST}:{server.server_address[1]}/"
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    port = int(argv[2]) if len(argv) == 3 else 8080
    try:
        server = start(argv[1], port, quiet=False)
    except OSError as error:
        if port == 0:
            raise
        print(f"port {port} is taken ({error.strerror}); using a free one", file=sys.stderr)
        server = start(argv[1], 0, quiet=False)
    print(f"TALVEN is served at {server.url} (Ctrl+C stops it)", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
