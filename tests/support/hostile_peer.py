"""A loopback HTTP peer that answers the way a broken or hostile service
might. Arguments: port, and the path whose behaviour every other path gets
(so a program that posts to its own endpoint meets it too); several paths
joined by "|" take turns, request by request.

Paths (query values are numbers):
  /endless?rate=R&announce=N&chunked=1
      an answer body that never ends: R bytes a second (0: as fast as the
      line takes), with "Content-Length: N" announced when N is given, in
      chunked encoding when asked, otherwise ended by closing (which never
      comes); gives up after 1.5 GiB so that a client without limits fails
      instead of hanging.
  /sized?bytes=N&length=0
      exactly N bytes; with length=0 no Content-Length, the end shown by
      closing the connection.
  /drip?first=F&piece=P&every_ms=T&bytes=N
      announces N bytes and sends them P at a time (F in the first piece),
      one piece every T ms.

Prints "begin PATH" when a request has been read and "end PATH SENT" once
its answer is over (SENT: body bytes written), flushed at once.
"""
import http.server
import sys
import threading
import time
import urllib.parse

GIVE_UP = 3 << 29  # 1.5 GiB
BLOCK = 64 << 10

default_paths = ["/endless"]
ANSWER_HEAD = b"agent=1&serial=4711&files=1&file1=langsam.txt&txt1="
turn = 0
log_lock = threading.Lock()


def log(line):
    with log_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length > 0:
            self.rfile.read(length)
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path not in ("/endless", "/sized", "/drip"):
            global turn
            with log_lock:
                url = urllib.parse.urlsplit(default_paths[turn % len(default_paths)])
                turn += 1
        query = {k: int(v[0]) for k, v in urllib.parse.parse_qs(url.query).items()}
        log("begin " + url.path)
        self.sent = 0
        try:
            if url.path == "/endless":
                self.endless(query)
            elif url.path == "/sized":
                self.sized(query)
            else:
                self.drip(query)
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            log("end %s %d" % (url.path, self.sent))
        self.close_connection = True

    def head(self, length=None, chunked=False):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if length is not None:
            self.send_header("Content-Length", str(length))
        elif chunked:
            self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        self.sent = 0

    def body(self, data, chunked=False):
        if chunked:
            self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
        else:
            self.wfile.write(data)
        self.wfile.flush()
        self.sent += len(data)

    def endless(self, q):
        chunked = q.get("chunked", 0) == 1
        self.head(q.get("announce"), chunked)
        rate = q.get("rate", 0)
        block = b"x" * BLOCK
        start = time.monotonic()
        while self.sent < GIVE_UP:
            if rate > 0:
                due = start + self.sent / rate
                now = time.monotonic()
                if due > now:
                    time.sleep(due - now)
            self.body(block, chunked)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def sized(self, q):
        n = q.get("bytes", 0)
        # announce: a length larger than what comes, then the connection ends
        self.head(q.get("announce", n) if q.get("length", 1) == 1 else None)
        left = n
        while left > 0:
            piece = min(left, BLOCK)
            self.body(b"y" * piece)
            left -= piece

    def drip(self, q):
        n = q.get("bytes", 1000)
        piece = max(1, q.get("piece", 1))
        every = q.get("every_ms", 3000) / 1000.0
        # answer=1: the bytes are a download answer of the service that hands
        # out one booking, langsam.txt, whose content fills the rest.
        data = b"z" * n
        if q.get("answer", 0) == 1:
            data = ANSWER_HEAD + b"z" * max(0, n - len(ANSWER_HEAD))
            n = len(data)
        self.head(n)
        first = q.get("first", piece)
        while self.sent < n:
            size = first if self.sent == 0 else piece
            self.body(data[self.sent:self.sent + min(size, n - self.sent)])
            log("sent %d" % self.sent)
            if self.sent < n:
                time.sleep(every)

    def log_message(self, *args):
        pass


def main():
    global default_paths
    port = int(sys.argv[1])
    if len(sys.argv) > 2:
        default_paths = sys.argv[2].split("|")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
