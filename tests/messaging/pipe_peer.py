#!/usr/bin/env python3
"""A pipe server of another process, for the tests to stop or starve.

    pipe_peer.py SOCKET_PATH

Serves the socket like an honest server (accepts and reads everything) and
prints "ready" once it listens. The test stops it with SIGSTOP to make a
server that is there but takes nothing.
"""
import os
import selectors
import socket
import sys

path = sys.argv[1]
try:
    os.unlink(path)
except FileNotFoundError:
    pass
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
server.setblocking(False)
selector = selectors.DefaultSelector()
selector.register(server, selectors.EVENT_READ)
print("ready", flush=True)
while True:
    for key, _ in selector.select():
        if key.fileobj is server:
            client, _ = server.accept()
            client.setblocking(False)
            selector.register(client, selectors.EVENT_READ)
        elif not key.fileobj.recv(65536):
            selector.unregister(key.fileobj)
            key.fileobj.close()
