#!/usr/bin/env python3
"""Serves a folder over plain HTTP on 127.0.0.1, at a free port, as the maker's download server
of the demo. Once it listens it prints its address (http://127.0.0.1:PORT/) on one line; each
request it serves is logged on standard error.

  download_folder.py FOLDER
"""
import functools
import http.server
import sys


def main():
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
