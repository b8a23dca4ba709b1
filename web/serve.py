#!/usr/bin/env python3
"""Serves a folder (dist/web/) on 127.0.0.1 for the browser, as any static web server would.

Usage: serve.py --root DIR [--port PORT]   (PORT 0 picks a free one; the first line printed names it)
The types the page needs (.wasm as application/wasm for streaming compilation, .webmanifest, .data) and
no-cache on the files that name a build (the page, the service worker, build.txt), so that a new build
is seen at the next visit. Standard library only.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".svg": "image/svg+xml",
        ".txt": "text/plain; charset=utf-8",
        ".html": "text/html; charset=utf-8",
    }
    NO_CACHE = ("/", "/index.html", "/sw.js", "/build.txt")

    def end_headers(self):
        path = self.path.split("?", 1)[0]
        if path in self.NO_CACHE:
            self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.verbose = not args.quiet
    print("serving %s on http://127.0.0.1:%d/" % (args.root, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
