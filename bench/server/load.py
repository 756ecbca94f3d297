#!/usr/bin/env python3
"""Load shapes for quorvane-server that wrk does not make: many idle
keep-alive connections, slow senders, parallel password guesses, a burst of
sign-ups. Bounded in count and time, loopback only; prints one line per run.

    load.py idle      PORT SECRET [connections] [requests]
    load.py slowloris PORT SECRET [sockets] [requests]
    load.py guesses   PORT SECRET EMAIL [parallel]
    load.py signup    PORT SECRET [parallel]
    load.py account   PORT SECRET EMAIL PASSWORD   (registers; its Status)
    load.py signed    PORT SECRET            (one signed request; its Status)
"""
import hashlib
import json
import socket
import sys
import threading
import time
import urllib.parse


def md5u(data):
    return hashlib.md5(data).hexdigest().upper()


def signed(secret, extra=None):
    # As the app builds them: local time, "%1.6f" positions, the double MD5.
    ts = time.strftime("%Y%m%d%H%M%S")
    values = ["1", "0", ts, "1.0", "39.904202", "116.407394"]
    params = dict(zip(["appId", "userId", "timestamp", "appVersion", "lat", "lng"], values))
    params["apikey"] = md5u((md5u("".join(values).upper().encode()) + secret).encode())
    if extra:
        params.update(extra)
    return urllib.parse.urlencode(params).encode()


def post(port, path, body, timeout=30):
    """One request on a fresh connection; (seconds, Status or None, answer)."""
    started = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(b"POST " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  b"Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        return time.monotonic() - started, None, {}
    finally:
        s.close()
    elapsed = time.monotonic() - started
    try:
        answer = json.loads(data.split(b"\r\n\r\n", 1)[1])
        return elapsed, answer.get("Status"), answer
    except (IndexError, ValueError):
        return elapsed, None, {}


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def timed_requests(port, secret, count):
    times, failures = [], 0
    for _ in range(count):
        elapsed, status, _ = post(port, "/api/appVersionManager.jsp", signed(secret))
        times.append(elapsed * 1000)
        failures += status != 200
    return times, failures


def report(label, times, failures):
    print("%-34s p50 %7.2f ms  p99 %8.2f ms  max %8.2f ms  failed %d/%d" % (
        label, percentile(times, 50), percentile(times, 99), max(times), failures, len(times)))


def idle(port, secret, connections=1000, requests=100):
    held = []
    head = (b"GET /api/appVersionManager.jsp?" + signed(secret) +
            b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    for _ in range(connections):
        s = socket.create_connection(("127.0.0.1", port), timeout=30)
        s.sendall(head)  # one answered request, then the connection idles
        held.append(s)
    for s in held:
        s.recv(65536)
    times, failures = timed_requests(port, secret, requests)
    report("%d idle keep-alive connections" % connections, times, failures)
    for s in held:
        s.close()


def slowloris(port, secret, sockets=200, requests=100):
    stop = threading.Event()
    head = b"POST /api/login.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000

    def dribble():
        conns, pos = [], 0
        for _ in range(sockets):
            conns.append(socket.create_connection(("127.0.0.1", port), timeout=30))
        while not stop.is_set() and pos < len(head):
            for s in list(conns):
                try:
                    s.send(head[pos:pos + 1])  # one byte a second on every socket
                except OSError:
                    conns.remove(s)
                    if not stop.is_set():
                        conns.append(socket.create_connection(("127.0.0.1", port)))
            pos += 1
            stop.wait(1.0)
        for s in conns:
            s.close()

    thread = threading.Thread(target=dribble)
    thread.start()
    time.sleep(3)
    times, failures = timed_requests(port, secret, requests)
    stop.set()
    thread.join()
    report("%d slowloris sockets" % sockets, times, failures)


def guesses(port, secret, email, parallel=40):
    results = []

    def guess(i):
        results.append(post(port, "/api/login.jsp",
                            signed(secret, {"email": email, "password": "guess-%d" % i}))[2])

    threads = [threading.Thread(target=guess, args=(i,)) for i in range(parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    checked = sum(1 for a in results if a.get("Status") == 405 and "RetryAfter" not in a)
    locked = sum(1 for a in results if "RetryAfter" in a)
    print("%d parallel wrong guesses: %d password checks, %d refused by the lock-out, %d other"
          % (parallel, checked, locked, parallel - checked - locked))


def signup(port, secret, parallel=32):
    results = []
    tag = int(time.time())

    def register(i):
        results.append(post(port, "/api/register.jsp", signed(secret, {
            "nickname": "n%d" % i, "password": "secret-%d" % i,
            "email": "s%d-%d@example.cn" % (tag, i)}))[:2])

    started = time.monotonic()
    threads = [threading.Thread(target=register, args=(i,)) for i in range(parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    statuses = {}
    for _, status in results:
        statuses[status] = statuses.get(status, 0) + 1
    print("%d parallel sign-ups in %.2f s, slowest %.2f s: statuses %s" % (
        parallel, time.monotonic() - started, max(r[0] for r in results), statuses))


def main():
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    what, port, secret = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rest = sys.argv[4:]
    if what == "idle":
        idle(port, secret, *map(int, rest))
    elif what == "slowloris":
        slowloris(port, secret, *map(int, rest))
    elif what == "guesses":
        guesses(port, secret, rest[0], *map(int, rest[1:]))
    elif what == "signup":
        signup(port, secret, *map(int, rest))
    elif what == "account":
        print(post(port, "/api/register.jsp", signed(secret, {
            "nickname": "bench", "password": rest[1], "email": rest[0]}))[1])
    elif what == "signed":
        print(post(port, "/api/appVersionManager.jsp", signed(secret))[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
