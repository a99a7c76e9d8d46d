#!/usr/bin/env python3
"""A small HTTP peer for the download tests: misbehaving servers and a relay
that cuts a transfer short. Prints "listening on 127.0.0.1:PORT" first.

  http_peer.py endless                 200 without a length, bytes forever
  http_peer.py huge-length             Content-Length of a petabyte, then silence
  http_peer.py stall                   sends part of a 2 MiB body, then silence
  http_peer.py status CODE             answers every request with CODE
  http_peer.py echo                    answers a POST with its body
  http_peer.py relay UPSTREAM CUT      forwards to 127.0.0.1:UPSTREAM; the first
                                       connection ends after CUT response bytes

--log FILE appends one line per request: "<method> <path> active=<n>", n being
the connections open at that moment.
"""
import argparse
import socket
import socketserver
import sys
import threading
import time

state_lock = threading.Lock()
active = 0
connections = 0


def log(args, line):
    if args.log:
        with state_lock, open(args.log, "a") as f:
            f.write(line + "\n")


def read_request(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, None, b""
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return lines[0], headers, rest[:length]


def hold(sock):
    # Silence until the client gives up.
    sock.settimeout(120)
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass


def serve(args, sock):
    request_line, headers, body = read_request(sock)
    if request_line is None:
        return
    with state_lock:
        current = active
    method, path = request_line.split(" ")[:2]
    log(args, "%s %s active=%d" % (method, path, current))
    mode = args.mode
    if mode == "endless":
        sock.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        block = b"x" * 65536
        while True:
            sock.sendall(block)
    elif mode == "huge-length":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000\r\n\r\n" + b"x" * 1024)
        hold(sock)
    elif mode == "stall":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n" + b"x" * 65536)
        hold(sock)
    elif mode == "status":
        reply = b"no"
        sock.sendall(b"HTTP/1.1 %d Status\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s"
                     % (args.arg, len(reply), reply))
    elif mode == "echo":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                     b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(body), body))


def relay(args, client, first):
    upstream = socket.create_connection(("127.0.0.1", args.arg))
    limit = args.cut if first else None

    def pump_up():
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                upstream.sendall(data)
        except OSError:
            pass

    threading.Thread(target=pump_up, daemon=True).start()
    sent = 0
    try:
        while limit is None or sent < limit:
            data = upstream.recv(65536)
            if not data:
                break
            if limit is not None:
                data = data[:limit - sent]
            client.sendall(data)
            sent += len(data)
    except OSError:
        pass
    upstream.close()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        global active, connections
        with state_lock:
            active += 1
            connections += 1
            first = connections == 1
        try:
            if self.server.args.mode == "relay":
                relay(self.server.args, self.request, first)
            else:
                serve(self.server.args, self.request)
        except OSError:
            pass
        finally:
            with state_lock:
                active -= 1


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode")
    parser.add_argument("arg", nargs="?", type=int)
    parser.add_argument("cut", nargs="?", type=int)
    parser.add_argument("--log")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    print("listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
