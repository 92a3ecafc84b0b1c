#!/usr/bin/env python3
"""Scripted HTTP/1.0 peer for the HTTP client's tests.

Usage: http_peer.py CONFIG.json LOGDIR

Listens on 127.0.0.1 (a free port, printed on the first line of standard
output), answers each request from the routes of the configuration and
writes the exact bytes of request n (head and body) to LOGDIR/req-n.bin.
It ends by itself after "lifetime" seconds (default 120).

A route (keyed by the request path, query included; "*" matches any path):
  raw        the exact reply bytes (characters 0-255 stand for bytes;
             @PORT@ stands for the peer's own port)
  chunks     [[text, seconds to wait before it], ...] sent after raw
  body_size  a generated body of that many bytes after raw (byte i is i % 251)
  silent     read the request, never answer (until the client goes)
  auth       "user:password": answer "ok" when the request's Basic
             credentials are these, else "challenge" (both routes)
  by_method  {"HEAD": route, ...} chosen by the request's method
"""
import base64
import json
import os
import socket
import sys
import threading
import time

MAX_HEAD = 65536


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > MAX_HEAD:
            return data
        piece = conn.recv(4096)
        if not piece:
            return data
        data += piece
    head, _, body = data.partition(b"\r\n\r\n")
    length = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                length = int(value.strip())
            except ValueError:
                length = None
    if length is not None:
        while len(body) < length:
            piece = conn.recv(min(65536, length - len(body)))
            if not piece:
                break
            body += piece
    return head + b"\r\n\r\n" + body


def pick(route, method, request):
    while True:
        if "by_method" in route:
            route = route["by_method"].get(method, route["by_method"].get("*", {}))
            continue
        if "auth" in route:
            want = b"Basic " + base64.b64encode(route["auth"].encode("latin-1"))
            given = None
            for line in request.split(b"\r\n\r\n")[0].split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"authorization":
                    given = value.strip()
            route = route["ok"] if given == want else route["challenge"]
            continue
        return route


def serve(conn, number, config, logdir, deadline):
    conn.settimeout(5)
    try:
        request = read_request(conn)
        tmp = os.path.join(logdir, "req-%d.tmp" % number)
        with open(tmp, "wb") as f:
            f.write(request)
        os.rename(tmp, os.path.join(logdir, "req-%d.bin" % number))
        first = request.split(b"\r\n", 1)[0].split(b" ")
        method = first[0].decode("latin-1") if first else ""
        path = first[1].decode("latin-1") if len(first) > 1 else ""
        routes = config["routes"]
        route = routes.get(path, routes.get("*"))
        if route is None:
            conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        route = pick(route, method, request)
        if route.get("silent"):
            conn.settimeout(0.2)
            while time.time() < deadline:
                try:
                    if not conn.recv(4096):
                        return
                except socket.timeout:
                    pass
            return
        raw = route.get("raw", "").replace("@PORT@", str(conn.getsockname()[1]))
        conn.sendall(raw.encode("latin-1"))
        for text, wait in route.get("chunks", []):
            time.sleep(wait)
            conn.sendall(text.encode("latin-1"))
        size = route.get("body_size", 0)
        if size:
            block = bytes(i % 251 for i in range(251 * 256))
            sent = 0
            while sent < size:
                n = min(len(block), size - sent)
                conn.sendall(block[:n])
                sent += n
    except OSError:
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        conn.close()


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    logdir = sys.argv[2]
    deadline = time.time() + float(config.get("lifetime", 120))
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    server.settimeout(0.2)
    print(server.getsockname()[1], flush=True)
    number = 0
    while time.time() < deadline:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, number, config, logdir, deadline), daemon=True).start()
        number += 1
    server.close()


if __name__ == "__main__":
    main()
