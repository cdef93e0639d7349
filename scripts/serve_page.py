#!/usr/bin/env python3
"""serve_page.py DIR [PORT]: serves the folder DIR on http://127.0.0.1:PORT/
(default 8080; 0 takes a free port) and says so on its first line of output.

Python's http.server, telling browsers to check for a newer file each time, so
that a page rebuilt in place is not mixed with parts of the one before."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # one line per request drowns the address


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n")[0])
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
    handler = functools.partial(Handler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        address = f"http://127.0.0.1:{server.server_address[1]}/"
        print(f"Serving {sys.argv[1]} on {address} (Ctrl-C stops)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
