"""Serves a proxy configuration script, as a network's administrator would,
for the WinHTTP tests under Wine. Arguments: port, optionally "delay=MS"
(every script is sent that long after its request), then the proxies the
script names, one per request in turn, the last one for every request after
them ("DIRECT" for none). Prints "pac N" once the N-th script has been sent."""
import http.server
import sys
import threading
import time

proxies = []
delay = 0.0
served = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        global served
        with lock:
            proxy = proxies[min(served, len(proxies) - 1)]
            served += 1
            turn = served
        result = "DIRECT" if proxy == "DIRECT" else "PROXY " + proxy
        script = ('function FindProxyForURL(url, host) { return "%s"; }\n' % result).encode()
        time.sleep(delay)
        self.send_response(200)
        self.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
        self.send_header("Content-Length", str(len(script)))
        self.end_headers()
        self.wfile.write(script)
        sys.stdout.write("pac %d\n" % turn)
        sys.stdout.flush()

    def log_message(self, *args):
        pass


def main():
    global proxies, delay
    port, proxies = int(sys.argv[1]), sys.argv[2:]
    if proxies and proxies[0].startswith("delay="):
        delay = int(proxies.pop(0)[6:]) / 1000.0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
