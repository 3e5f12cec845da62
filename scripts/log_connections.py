#!/usr/bin/env python3
"""Listens on 127.0.0.1:PORT and logs every connection (time, peer, the first bytes sent) to FILE.

    scripts/log_connections.py PORT FILE

With a tree built with -DVANTREL_API_BASE_URL=http://127.0.0.1:PORT, it shows whether anything the
tests run reaches the web service the build is configured with (docs/build.md): it answers nothing,
and an empty FILE after the test run means no test opened a connection there.
"""

import datetime
import socket
import sys
import threading


def serve(connection, peer, log, lock):
    connection.settimeout(2)
    try:
        first = connection.recv(300)
    except OSError:
        first = b""
    connection.close()
    with lock:
        log.write("%s %s:%d %r\n" % (datetime.datetime.now().isoformat(timespec="seconds"), peer[0], peer[1], first))
        log.flush()


def main(argv):
    port, path = int(argv[1]), argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(64)
    lock = threading.Lock()
    with open(path, "a", encoding="utf-8") as log:
        while True:
            connection, peer = server.accept()
            threading.Thread(target=serve, args=(connection, peer, log, lock), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
