#!/usr/bin/env python3
"""A loopback relay that puts a database server a fixed delay away.

Listens on 127.0.0.1 (a free port, printed as the first line of standard output), forwards every
connection to the server at --to HOST:PORT and holds each packet it reads, in either direction,
for the delay before passing it on. A packet is held from the moment it arrives, not behind the
one before it, so statements sent together still travel together: the delay is the link's
distance, not a narrower pipe.

Each line read from standard input sets a new delay in milliseconds for the packets that arrive
after it (so a benchmark can fill its database at full speed and then measure at a distance); the
end of standard input ends the relay, so it never outlives the program that started it.

One thread serves every connection: thread hand-offs would add more to each packet than the
loopback itself takes. select() is used because its time-out is finer than a millisecond; as a
loaded machine wakes a sleeper late by a few tenths of a millisecond, the relay sleeps until
shortly before a packet is due and waits out the rest awake.

    db_relay.py --to 127.0.0.1:5432 [--delay-ms 1]
"""
import argparse
import collections
import heapq
import itertools
import os
import selectors
import socket
import sys
import time


# How long before a packet is due the relay stops sleeping.
WAKE_EARLY = 0.0004


class Side:
    """One socket of a relayed connection: what is held for it and what waits to be written."""

    def __init__(self, sock):
        self.sock = sock
        self.peer = None
        self.out = bytearray()  # due, waiting for the socket to take it
        self.closing = False  # the other side ended: half-close once `out` is written
        self.ended = False  # this side's reading has ended


class Relay:
    def __init__(self, target, delay_ms):
        self.target = target
        self.delay = delay_ms / 1000.0
        self.sel = selectors.SelectSelector()
        self.due = []  # (time, order, side, data or None for the end)
        self.order = itertools.count()
        self.stdin = b""

    def watch(self, side):
        events = selectors.EVENT_READ if not side.ended else 0
        if side.out:
            events |= selectors.EVENT_WRITE
        key = self.sel.get_map().get(side.sock)
        if events and key is None:
            self.sel.register(side.sock, events, side)
        elif events and key.events != events:
            self.sel.modify(side.sock, events, side)
        elif not events and key is not None:
            self.sel.unregister(side.sock)

    def accept(self, listener):
        client, _ = listener.accept()
        try:
            server = socket.create_connection(self.target)
        except OSError as e:
            print(f"db_relay: cannot reach {self.target[0]}:{self.target[1]}: {e}", file=sys.stderr)
            client.close()
            return
        a, b = Side(client), Side(server)
        a.peer, b.peer = b, a
        for side in (a, b):
            side.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            side.sock.setblocking(False)
            self.watch(side)

    def read(self, side):
        try:
            data = side.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        heapq.heappush(self.due, (time.monotonic() + self.delay, next(self.order), side.peer, data or None))
        if not data:
            side.ended = True
            self.watch(side)

    def write(self, side):
        try:
            sent = side.sock.send(side.out)
        except BlockingIOError:
            sent = 0
        except OSError:
            side.out.clear()
            sent = 0
        del side.out[:sent]
        if not side.out and side.closing:
            self.end(side)
        self.watch(side)

    def end(self, side):
        try:
            side.sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        if side.ended and side.peer.ended and not side.peer.out:
            for s in (side, side.peer):
                if s.sock.fileno() >= 0 and s.sock in self.sel.get_map():
                    self.sel.unregister(s.sock)
                s.sock.close()

    def release_due(self):
        now = time.monotonic()
        while self.due and self.due[0][0] <= now:
            _, _, side, data = heapq.heappop(self.due)
            if side.sock.fileno() < 0:
                continue
            if data is None:
                side.closing = True
                if not side.out:
                    self.end(side)
                    continue
            else:
                side.out += data
            self.write(side)

    def read_stdin(self):
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            return False
        self.stdin += data
        while b"\n" in self.stdin:
            line, _, self.stdin = self.stdin.partition(b"\n")
            try:
                self.delay = max(0.0, float(line)) / 1000.0
            except ValueError:
                print(f"db_relay: not a delay in milliseconds: {line!r}", file=sys.stderr)
        return True

    def wait_until(self, due):
        while time.monotonic() < due:
            pass

    def run(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        self.sel.register(listener, selectors.EVENT_READ, "listener")
        self.sel.register(sys.stdin.fileno(), selectors.EVENT_READ, "stdin")
        print(listener.getsockname()[1], flush=True)
        while True:
            timeout = None
            if self.due:
                timeout = self.due[0][0] - time.monotonic() - WAKE_EARLY
                if timeout <= 0:
                    self.wait_until(self.due[0][0])
                    timeout = 0
            for key, events in self.sel.select(timeout):
                if key.data == "listener":
                    self.accept(listener)
                elif key.data == "stdin":
                    if not self.read_stdin():
                        return
                else:
                    if events & selectors.EVENT_WRITE:
                        self.write(key.data)
                    if events & selectors.EVENT_READ and key.data.sock.fileno() >= 0:
                        self.read(key.data)
            self.release_due()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--to", required=True, help="the database server, HOST:PORT")
    ap.add_argument("--delay-ms", type=float, default=1.0, help="how long each packet is held (default 1)")
    args = ap.parse_args()
    host, _, port = args.to.rpartition(":")
    Relay((host or "127.0.0.1", int(port)), max(0.0, args.delay_ms)).run()


if __name__ == "__main__":
    main()
